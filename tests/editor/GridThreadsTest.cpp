#include "EditorTestSupport.h"

#include "editor/Grid.h"
#include "editor/LaneView.h"
#include "editor/TrackList.h"

#include <atomic>
#include <cstring>
#include <thread>

// Editing in the grid, the lane view and the track list while the audio thread plays blocks, as
// a host runs them: the ThreadSanitizer stage runs this suite. Every edit writes the Session
// under the session lock only; paints and ticks read the snapshot and the engine's atomics.

namespace
{
using editortest::mouseEvent;

class GridThreadsTest : public editortest::EditorFixture
{
protected:
    GridThreadsTest() { makeRoot(); }
};

TEST_F (GridThreadsTest, EditingWhileTheAudioThreadPlaysKeepsSessionAndSnapshotInStep)
{
    processor->setParameterValue (ParameterIds::sync, 0.0f);
    processor->engine.running.store (true);
    auto& grid = root->grid;
    auto& lanes = root->laneView;
    auto& list = root->trackList;
    const float cellWidth = (float)grid.getWidth() / 16.0f;

    {
        editortest::AudioThread audio (*processor);
        for (int round = 0; round < 2 * trackCount || audio.blocksProcessed() < 50; ++round)
        {
            const int row = round % trackCount;
            const float y = 30.0f * (float)row + 15.0f;

            // Paint a row on, then part of it off again.
            const juce::Point<float> from (0.5f * cellWidth, y);
            grid.mouseDown (mouseEvent (grid, from));
            for (int j = 1; j < 12; ++j)
                grid.mouseDrag (mouseEvent (grid, { ((float)j + 0.5f) * cellWidth, y }, from));

            // Draw a lane across the selected (just painted) track.
            root->view.selectedLane = round % 6;
            const juce::Point<float> laneFrom (0.5f * cellWidth, 20.0f);
            lanes.mouseDown (mouseEvent (lanes, laneFrom));
            for (int j = 1; j < 16; ++j)
                lanes.mouseDrag (
                    mouseEvent (lanes, { ((float)j + 0.5f) * cellWidth, 10.0f + 5.0f * (float)j }, laneFrom));

            // Track settings: length, note, direction, KEY, solo, mute and an audition.
            const juce::Point<float> lengthCell (127.0f, y);
            list.mouseDown (mouseEvent (list, lengthCell));
            list.mouseDrag (mouseEvent (list, lengthCell.translated (0.0f, (float)(round % 5) * 4.0f - 8.0f),
                                        lengthCell));
            const juce::Point<float> noteCell (60.0f, y);
            list.mouseDown (mouseEvent (list, noteCell));
            list.mouseDrag (mouseEvent (list, noteCell.translated (0.0f, -8.0f), noteCell));
            for (const float x : { 207.0f, 240.0f, 297.0f, 271.0f, 18.0f })
                list.mouseDown (mouseEvent (list, { x, y }));

            // The editor's own tick and the three areas' paints.
            root->timerCallback();
            editortest::paintImage (list);
            editortest::paintImage (grid);
            editortest::paintImage (lanes);
        }
    }

    // With the audio thread stopped, the editor's copy is the Session's after one tick.
    root->timerCallback();
    const auto current = processor->getPatternSnapshot();
    EXPECT_EQ (std::memcmp (&current, &root->view.snapshot, sizeof (Pattern)), 0);
    // The engine played meanwhile.
    int notes = 0;
    for (int t = 0; t < trackCount; ++t)
        notes += processor->engine.triggerCount[(size_t)t].load();
    EXPECT_GT (notes, 0);
}

TEST_F (GridThreadsTest, PaintsNeverWaitForTheSessionLock)
{
    // Another thread holds the lock, as the audio thread does while it schedules, until the
    // paints are done or, should a paint wait for the lock, for a long while.
    std::atomic<bool> painted{ false }, holding{ false }, gaveUp{ false };
    std::thread holder (
        [&]
        {
            const juce::SpinLock::ScopedLockType lock (processor->engine.sessionLock);
            holding.store (true);
            const auto giveUpAt = juce::Time::getMillisecondCounter() + 20000;
            while (!painted.load())
            {
                if (juce::Time::getMillisecondCounter() > giveUpAt)
                {
                    gaveUp.store (true);
                    break;
                }
                juce::Thread::sleep (1);
            }
        });
    while (!holding.load())
        juce::Thread::yield();

    editortest::paintImage (root->trackList);
    editortest::paintImage (root->grid);
    editortest::paintImage (root->laneView);
    painted.store (true);
    holder.join();
    EXPECT_FALSE (gaveUp.load());
}
} // namespace
