#include "EditorTestSupport.h"

#include "editor/Grid.h"
#include "editor/LaneView.h"
#include "editor/TrackList.h"

#include <cstring>

// A loaded state may carry any byte in any field. The three areas clamp where they use a value:
// they paint and edit such a pattern without reading or writing past a track's 64 steps.

namespace
{
using editortest::mouseEvent;
using editortest::paintImage;
using editortest::pixelAt;

class AreasStoredBytesTest : public editortest::EditorFixture
{
protected:
    AreasStoredBytesTest()
    {
        makeRoot();
        auto& tracks = processor->session->current.tracks;
        std::memset (static_cast<void*> (&tracks[0]), 0xff, sizeof (Track)); // every byte at its largest
        std::memset (static_cast<void*> (&tracks[1]), 0x00,
                     sizeof (Track)); // length 0, channel 0, every step off
        tracks[2].length = 200;
        tick();
    }

    Track& sessionTrack (int row) { return processor->session->current.tracks[row]; }
    float cellWidth() { return (float)root->grid.getWidth() / (float)root->view.visibleSteps; }
};

TEST_F (AreasStoredBytesTest, OutOfRangeBytesPaintClampedAndEditWithinTheTrack)
{
    ASSERT_EQ (root->view.visibleSteps, 64);

    const auto grid = paintImage (root->grid);
    int inactive[3] = {};
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 64; ++j)
            if (pixelAt (grid, ((float)j + 0.5f) * cellWidth(), 30.0f * (float)r + 8.0f) == Palette::inactive)
                ++inactive[r];
    EXPECT_EQ (inactive[0], 0);  // length 255 plays all 64 steps
    EXPECT_EQ (inactive[1], 64); // length 0 plays none
    EXPECT_EQ (inactive[2], 0);

    paintImage (root->trackList);
    for (int lane = 0; lane < 6; ++lane)
    {
        root->view.selectedLane = lane;
        for (const int selected : { 0, 1 })
        {
            processor->engine.selectedTrack.store (selected);
            const auto lanes = paintImage (root->laneView);
            // The largest byte draws at the lane's top (or bottom, as -1 in a signed lane),
            // never outside the view; a track of length 0 draws no bar at all.
            const auto bottom = pixelAt (lanes, 0.5f * cellWidth(), 105.0f);
            EXPECT_EQ (bottom == Palette::panel, selected == 1 || lane == 2 || lane == 3) << lane;
        }
    }

    // A press on a step of the length-0 track selects nothing and writes nothing.
    processor->engine.selectedTrack.store (5);
    root->grid.mouseDown (mouseEvent (root->grid, { 10.0f, 45.0f }));
    EXPECT_EQ (processor->engine.selectedTrack.load(), 5);
    EXPECT_EQ (sessionTrack (1).steps[0].on, 0);

    // The last step of the 255-long track is the 64th; past it, a drag off the grid's right
    // edge and a lane press write nothing (step 64 would be the track's own settings).
    const auto sameAs = [this] (const Pattern& before)
    {
        const auto now = processor->getPatternSnapshot();
        return std::memcmp (&now, &before, sizeof (Pattern)) == 0;
    };
    const juce::Point<float> lastStep (63.5f * cellWidth(), 15.0f);
    root->grid.mouseDown (mouseEvent (root->grid, lastStep));
    EXPECT_EQ (sessionTrack (0).steps[63].on, 0);
    auto before = processor->getPatternSnapshot();
    for (const float j : { 64.5f, 70.0f })
        root->grid.mouseDrag (mouseEvent (root->grid, { j * cellWidth(), 15.0f }, lastStep));
    EXPECT_TRUE (sameAs (before));

    processor->engine.selectedTrack.store (0);
    root->view.selectedLane = 0;
    root->laneView.mouseDown (mouseEvent (root->laneView, { 63.5f * cellWidth(), 4.0f }));
    EXPECT_EQ (sessionTrack (0).steps[63].velocity, 127);
    before = processor->getPatternSnapshot();
    root->laneView.mouseDown (mouseEvent (root->laneView, { 64.5f * cellWidth(), 4.0f }));
    EXPECT_TRUE (sameAs (before));

    // Dragging a stored length of 255 clamps it into 1..64 at the first event.
    auto& list = root->trackList;
    list.mouseDown (mouseEvent (list, { 127.0f, 15.0f }));
    list.mouseDrag (mouseEvent (list, { 127.0f, 16.0f }, { 127.0f, 15.0f }));
    EXPECT_EQ (sessionTrack (0).length, 64);
    EXPECT_EQ (root->view.snapshot.tracks[0].length, 64);
}
} // namespace
