#include "AreaTestSupport.h"
#include "EditorTestSupport.h"

#include "editor/LaneView.h"

#include <cmath>
#include <cstring>

// The lane view through a real processor and Root: clicks and drags as synthetic mouse events on
// the real component (936 x 110 at its place in the Root), values read back from the Session and
// the snapshot, the bars read back from a paint.

namespace
{
using editortest::mouseEvent;
using editortest::paintImage;
using editortest::pixelAt;

enum Lane
{
    velocity,
    length,
    shift,
    pitch,
    repeats,
    chance
};

int fieldOf (const Step& step, int lane)
{
    switch (lane)
    {
    case velocity:
        return step.velocity;
    case length:
        return step.length;
    case shift:
        return step.shift;
    case pitch:
        return step.pitch;
    case repeats:
        return step.repeats;
    default:
        return step.chance;
    }
}

class LaneViewTest : public editortest::EditorFixture
{
protected:
    LaneViewTest()
    {
        makeRoot();
        processor->engine.selectedTrack.store (row);
        tick();
    }

    stwui::LaneView& lanes() { return root->laneView; }
    Step& sessionStep (int j) { return processor->session->current.tracks[row].steps[j]; }
    const Step& shownStep (int j) { return root->view.snapshot.tracks[row].steps[j]; }
    float cellWidth() { return (float)lanes().getWidth() / (float)root->view.visibleSteps; }

    void pressAt (int lane, int j, float y)
    {
        root->view.selectedLane = lane;
        lanes().mouseDown (mouseEvent (lanes(), { ((float)j + 0.5f) * cellWidth(), y }));
    }

    // Counts the steps whose bar column holds a bar pixel (the accent or the shade at 0.9) at
    // the bottom of the drawing span.
    int barsAt (const juce::Image& image, float y)
    {
        int bars = 0;
        for (int j = 0; j < root->view.visibleSteps; ++j)
        {
            const auto p = pixelAt (image, ((float)j + 0.5f) * cellWidth(), y);
            if (p != Palette::panel)
                ++bars;
        }
        return bars;
    }

    const int row = 5;
};

TEST_F (LaneViewTest, AClickStoresTheValueUnderThePointerInEachLane)
{
    ASSERT_EQ (lanes().getHeight(), 110);
    struct Case
    {
        int lane;
        float y;
        int expected;
    };
    const Case cases[] = {
        { length, 55.0f, 102 }, // 102.5 rounds to the even neighbour
        { shift, 55.0f, 0 },
        { velocity, 55.0f, 64 },
        { pitch, 55.0f, 0 },
        { velocity, 4.0f, 127 },
        { velocity, 106.0f, 1 },
        { chance, 4.0f, 100 },
        { chance, 106.0f, 0 },
        { repeats, 4.0f, 8 },
        { shift, 106.0f, -50 },
        { pitch, 4.0f, 24 },
        { length, 106.0f, 5 },
        // Beyond the view: the lane's maximum above it, its minimum below it.
        { velocity, -30.0f, 127 },
        { velocity, 400.0f, 1 },
        { shift, -1.0f, 50 },
        { pitch, 200.0f, -24 },
        { repeats, 150.0f, 1 },
        { length, -5.0f, 200 },
    };
    for (const auto& c : cases)
    {
        pressAt (c.lane, 3, c.y);
        EXPECT_EQ (fieldOf (sessionStep (3), c.lane), c.expected)
            << laneNames[(size_t)c.lane] << " at " << c.y;
        EXPECT_EQ (fieldOf (shownStep (3), c.lane), c.expected) << laneNames[(size_t)c.lane] << " at " << c.y;
    }
}

TEST_F (LaneViewTest, ADragWritesEveryStepItCrossesOnOrOffAndSaysWhatItWrote)
{
    root->view.selectedLane = chance;
    const auto from = juce::Point<float> (0.5f * cellWidth(), 55.0f);
    lanes().mouseDown (mouseEvent (lanes(), from));
    lanes().mouseDrag (mouseEvent (lanes(), { 2.5f * cellWidth(), 55.0f }, from));
    EXPECT_EQ (root->view.status, "Step 3  CHANCE 50%");
    EXPECT_EQ (sessionStep (0).chance, 50);
    EXPECT_EQ (sessionStep (1).chance, 100); // the drag jumped over it
    EXPECT_EQ (sessionStep (2).chance, 50);
    EXPECT_EQ (sessionStep (2).on, 0); // off steps take values too

    struct Case
    {
        int lane;
        float y;
        const char* status;
    };
    const Case cases[] = {
        { velocity, 4.0f, "Step 3  VELOCITY 127" }, { length, 106.0f, "Step 3  LENGTH 5%" },
        { shift, 106.0f, "Step 3  SHIFT -50%" },    { pitch, 30.5f, "Step 3  PITCH 12" },
        { repeats, 4.0f, "Step 3  REPEATS 8" },
    };
    for (const auto& c : cases)
    {
        pressAt (c.lane, 2, c.y);
        EXPECT_EQ (root->view.status, c.status);
    }
}

TEST_F (LaneViewTest, StepsAtOrBeyondTheLengthTakeNoValue)
{
    processor->session->current.tracks[row].length = 5;
    tick();
    root->view.status = {};
    const auto before = processor->getPatternSnapshot();
    pressAt (velocity, 5, 4.0f);
    pressAt (velocity, 15, 4.0f);
    lanes().mouseDown (mouseEvent (lanes(), { -cellWidth() - 1.0f, 4.0f })); // a whole step left of it
    const auto after = processor->getPatternSnapshot();
    EXPECT_EQ (std::memcmp (&before, &after, sizeof (Pattern)), 0);
    EXPECT_TRUE (root->view.status.isEmpty());

    // Less than a step left of the view counts as step 0.
    lanes().mouseDown (mouseEvent (lanes(), { -(cellWidth() - 1.0f), 4.0f }));
    EXPECT_EQ (sessionStep (0).velocity, 127);
}

TEST_F (LaneViewTest, ItEditsTheSelectedTrackClampedToARealTrack)
{
    processor->engine.selectedTrack.store (99);
    pressAt (velocity, 1, 4.0f);
    EXPECT_EQ (processor->session->current.tracks[15].steps[1].velocity, 127);
    processor->engine.selectedTrack.store (-4);
    pressAt (velocity, 1, 106.0f);
    EXPECT_EQ (processor->session->current.tracks[0].steps[1].velocity, 1);
}

TEST_F (LaneViewTest, ATrackOfLengthFiveShowsFiveBars)
{
    processor->session->current.tracks[row].length = 5;
    tick();
    const auto image = paintImage (lanes());
    EXPECT_EQ (barsAt (image, 105.0f), 5); // velocity bars all reach the bottom
    EXPECT_EQ (pixelAt (image, 5.5f * cellWidth(), 105.0f), Palette::panel);
}

TEST_F (LaneViewTest, BarsGrowFromTheBaseAndOnStepsAreLit)
{
    auto& track = processor->session->current.tracks[row];
    track.steps[0] = Step{ 1, 127 }; // full height, on
    track.steps[1] = Step{ 0, 127 }; // full height, off
    track.steps[2] = Step{ 1, 64 };  // about half
    track.steps[3] = Step{ 1, 1 };   // the minimum: still a 2-pixel bar, below the base
    tick();

    const auto image = paintImage (lanes());
    const auto offBar = Palette::panel.overlaidWith (Palette::shade.withAlpha (0.9f));
    const auto centre = [this] (int j) { return ((float)j + 0.5f) * cellWidth(); };
    EXPECT_EQ (pixelAt (image, centre (0), 20.0f), Palette::accent);
    EXPECT_EQ (pixelAt (image, centre (0), 105.0f), Palette::accent);
    EXPECT_TRUE (editortest::sameColour (pixelAt (image, centre (1), 20.0f), offBar));
    EXPECT_EQ (pixelAt (image, centre (2), 60.0f), Palette::accent);
    EXPECT_EQ (pixelAt (image, centre (2), 50.0f), Palette::panel);
    EXPECT_EQ (pixelAt (image, centre (3), 106.0f), Palette::accent);
    EXPECT_EQ (pixelAt (image, centre (3), 107.0f), Palette::accent);
    EXPECT_EQ (pixelAt (image, centre (3), 105.0f), Palette::panel);
    // Each bar leaves 2 pixels on either side of its column.
    EXPECT_EQ (pixelAt (image, cellWidth() * 1.0f + 1.0f, 105.0f), Palette::panel);
}

TEST_F (LaneViewTest, SignedLanesGrowFromAZeroLineInTheMiddle)
{
    auto& track = processor->session->current.tracks[row];
    track.steps[0] = Step{ 1 };
    track.steps[0].shift = 50;
    track.steps[1] = Step{ 1 };
    track.steps[1].shift = -50;
    track.steps[2] = Step{ 1 }; // 0: a 2-pixel bar on the zero line
    tick();
    root->view.selectedLane = shift;

    const auto image = paintImage (lanes());
    const auto centre = [this] (int j) { return ((float)j + 0.5f) * cellWidth(); };
    EXPECT_EQ (pixelAt (image, centre (0), 10.0f), Palette::accent);
    EXPECT_EQ (pixelAt (image, centre (0), 70.0f), Palette::panel);
    EXPECT_EQ (pixelAt (image, centre (1), 100.0f), Palette::accent);
    EXPECT_EQ (pixelAt (image, centre (1), 40.0f), Palette::panel);
    EXPECT_EQ (pixelAt (image, centre (2), 55.0f), Palette::accent);
    EXPECT_EQ (pixelAt (image, centre (2), 57.0f), Palette::panel);
    // The zero line (y 54.5 to 55.5) runs across the whole view, also between the bars.
    const auto line = pixelAt (image, 4.0f * cellWidth(), 54.0f);
    EXPECT_TRUE (editortest::sameColour (line, Palette::panel.interpolatedWith (Palette::face, 0.5f)))
        << line.toString();
    EXPECT_EQ (pixelAt (image, 4.0f * cellWidth(), 52.0f), Palette::panel);
}

TEST_F (LaneViewTest, ValueNumbersShowAt16And32ColumnsButNotAt64)
{
    struct Case
    {
        int longest;
        bool numbers;
    };
    const Case cases[] = { { 16, true }, { 32, true }, { 64, false } };
    for (const auto& c : cases)
    {
        auto& track = processor->session->current.tracks[row];
        track.length = (uint8_t)c.longest;
        track.steps[1] = Step{ 0, 37 }; // off: no number; a short bar, below the number's box
        track.steps[2] = Step{ 0, 10 };
        tick();
        const auto withoutNumber = paintImage (lanes());
        track.steps[1].on = 1;
        tick();

        // The value in 9.5 bold, in the text colour, centred in the top 11 units of its column.
        const juce::Rectangle<float> box ((float)1 * cellWidth(), 2.0f, cellWidth(), 11.0f);
        const auto expected =
            c.numbers ? editortest::drawnOnto (withoutNumber,
                                               { { "37", uiFont (9.5f, juce::Font::bold), Palette::text, box,
                                                   juce::Justification::centred } })
                      : withoutNumber;
        const auto image = paintImage (lanes());
        EXPECT_EQ (editortest::differingPixels (image, expected, box.getSmallestIntegerContainer()), 0)
            << c.longest;

        auto inkAbove = [&] (int j)
        {
            int ink = 0;
            for (int x = (int)std::ceil ((float)j * cellWidth()); x < (int)((float)(j + 1) * cellWidth());
                 ++x)
                for (int y = 2; y < 13; ++y)
                    if (image.getPixelAt (x, y) != Palette::panel)
                        ++ink;
            return ink;
        };
        EXPECT_EQ (inkAbove (2), 0) << c.longest << ": an off step shows no number";
    }
}
} // namespace
