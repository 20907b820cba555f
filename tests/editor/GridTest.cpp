#include "AreaTestSupport.h"
#include "EditorTestSupport.h"

#include "core/Parameters.h"
#include "editor/Grid.h"

#include <cmath>
#include <cstring>
#include <vector>

// The step grid through a real processor and Root: clicks and drags as synthetic mouse events,
// the Session and the snapshot read back, and the paint read back pixel by pixel.

namespace
{
using editortest::mouseEvent;
using editortest::paintImage;
using editortest::pixelAt;
using editortest::sameColour;

class GridTest : public editortest::EditorFixture
{
protected:
    GridTest()
    {
        makeRoot();
        processor->clearAllSteps();
        tick();
    }

    stwui::Grid& grid() { return root->grid; }
    Track& sessionTrack (int row) { return processor->session->current.tracks[row]; }
    const Track& shownTrack (int row) { return root->view.snapshot.tracks[row]; }

    float cellWidth() { return (float)grid().getWidth() / (float)root->view.visibleSteps; }

    // The centre of step j's cell in row r, in grid coordinates.
    juce::Point<float> cellCentre (int j, int r)
    {
        return { ((float)j + 0.5f) * cellWidth(), 30.0f * (float)r + 15.0f };
    }

    // A point in the cell's fill, clear of its marks: the right half, upper middle.
    juce::Point<float> fillPoint (int j, int r)
    {
        return { ((float)j + 0.75f) * cellWidth(), 30.0f * (float)r + 9.0f };
    }

    void press (juce::Point<float> at) { grid().mouseDown (mouseEvent (grid(), at)); }

    // A press at `from`, then one drag event at each of `through`.
    void paintAlong (juce::Point<float> from, std::initializer_list<juce::Point<float>> through)
    {
        press (from);
        for (const auto at : through)
            grid().mouseDrag (mouseEvent (grid(), at, from));
    }

    void setOn (int row, std::initializer_list<int> steps)
    {
        for (const int j : steps)
            sessionTrack (row).steps[j].on = 1;
        tick();
    }

    static std::vector<int> onSteps (const Track& track)
    {
        std::vector<int> steps;
        for (int j = 0; j < maxSteps; ++j)
            if (track.steps[j].on != 0)
                steps.push_back (j);
        return steps;
    }

    static bool sameTrack (const Track& a, const Track& b)
    {
        return std::memcmp (&a, &b, sizeof (Track)) == 0;
    }
};

TEST_F (GridTest, APressOnAnOffStepPaintsTheRowOnAndLeavesOnStepsAndOtherRowsAlone)
{
    setOn (4, { 3 });
    setOn (5, { 1, 2 });
    const auto otherRow = sessionTrack (5);

    paintAlong (cellCentre (1, 4), { cellCentre (2, 4), cellCentre (3, 4), cellCentre (4, 4),
                                     cellCentre (6, 5), // another row paints nothing
                                     cellCentre (5, 4) });
    const std::vector<int> expected{ 1, 2, 3, 4, 5 };
    EXPECT_EQ (onSteps (sessionTrack (4)), expected);
    EXPECT_EQ (onSteps (shownTrack (4)), expected);
    EXPECT_EQ (grid().paintValue, 1);
    EXPECT_EQ (processor->engine.selectedTrack.load(), 4);
    EXPECT_TRUE (sameTrack (sessionTrack (5), otherRow));
    EXPECT_TRUE (sameTrack (shownTrack (5), otherRow));
}

TEST_F (GridTest, APressOnAnOnStepPaintsTheRowOff)
{
    setOn (2, { 0, 1, 3, 5, 8 });
    paintAlong (cellCentre (1, 2), { cellCentre (2, 2), cellCentre (3, 2), cellCentre (5, 2) });
    const std::vector<int> expected{ 0, 8 };
    EXPECT_EQ (onSteps (sessionTrack (2)), expected);
    EXPECT_EQ (onSteps (shownTrack (2)), expected);
    EXPECT_EQ (grid().paintValue, 0);

    // A single press toggles back on.
    press (cellCentre (3, 2));
    EXPECT_EQ (onSteps (sessionTrack (2)), (std::vector<int>{ 0, 3, 8 }));
}

TEST_F (GridTest, StepsBeyondATracksLengthNeitherSelectNorEdit)
{
    sessionTrack (6).length = 5;
    tick();
    processor->engine.selectedTrack.store (2);
    const auto before = processor->getPatternSnapshot();

    for (const int j : { 5, 6, 15 })
    {
        press (cellCentre (j, 6));
        EXPECT_EQ (grid().dragRow, -1);
        // Nor does the drag after it paint, not even back inside the length.
        grid().mouseDrag (mouseEvent (grid(), cellCentre (2, 6), cellCentre (j, 6)));
    }
    // Below the last row and right of the last column are no steps either.
    press ({ 100.0f, 481.0f });
    press ({ (float)grid().getWidth() + 1.0f, 15.0f });
    EXPECT_EQ (grid().dragRow, -1);

    EXPECT_EQ (processor->engine.selectedTrack.load(), 2);
    const auto after = processor->getPatternSnapshot();
    EXPECT_EQ (std::memcmp (&before, &after, sizeof (Pattern)), 0);

    // A drag that leaves the length paints up to it.
    paintAlong (cellCentre (3, 6), { cellCentre (4, 6), cellCentre (5, 6), cellCentre (9, 6) });
    EXPECT_EQ (onSteps (sessionTrack (6)), (std::vector<int>{ 3, 4 }));
}

TEST_F (GridTest, JustLeftOfOrAboveTheGridCountsAsStepZeroOrRowZero)
{
    const float w = cellWidth();
    // A press a little left of the grid and above it: step 0 of row 0.
    press ({ -(w - 1.0f), -29.0f });
    EXPECT_EQ (onSteps (sessionTrack (0)), (std::vector<int>{ 0 }));
    EXPECT_EQ (grid().dragRow, 0);

    // A drag that runs off the left edge paints step 0 ...
    setOn (0, { 1, 2 });
    press (cellCentre (2, 0)); // on: painting off from here
    grid().mouseDrag (mouseEvent (grid(), { -(w - 1.0f), 10.0f }, cellCentre (2, 0)));
    EXPECT_EQ (onSteps (sessionTrack (0)), (std::vector<int>{ 1 }));

    // ... and one that runs above the grid still paints row 0.
    press (cellCentre (7, 0)); // off: painting on
    grid().mouseDrag (mouseEvent (grid(), { 8.5f * w, -20.0f }, cellCentre (7, 0)));
    EXPECT_EQ (onSteps (sessionTrack (0)), (std::vector<int>{ 1, 7, 8 }));

    // A whole column or row off the grid is not step 0 or row 0.
    press ({ -w - 1.0f, 15.0f });
    EXPECT_EQ (grid().dragRow, -1);
    press ({ 15.0f, -31.0f });
    EXPECT_EQ (grid().dragRow, -1);
    EXPECT_EQ (onSteps (sessionTrack (0)), (std::vector<int>{ 1, 7, 8 }));
}

TEST_F (GridTest, SetStepTakesNoLockWhenTheSnapshotAlreadyHoldsTheValue)
{
    setOn (3, { 2 });
    grid().paintValue = 1;
    // While the audio thread could hold the lock, a drag over a cell that already holds the
    // paint value must not wait for it.
    processor->engine.sessionLock.enter();
    grid().setStep (3, 2);
    processor->engine.sessionLock.exit();
    grid().setStep (3, 4);
    EXPECT_EQ (onSteps (sessionTrack (3)), (std::vector<int>{ 2, 4 }));
}

TEST_F (GridTest, CellsPaintGroupShadingVelocityAndKeyColours)
{
    sessionTrack (1).steps[5] = Step{ 1, 127 };
    sessionTrack (1).steps[6] = Step{ 1, 1 };
    sessionTrack (9).key = 1;
    sessionTrack (9).steps[2] = Step{ 1, 64 };
    processor->engine.selectedTrack.store (7);
    tick();

    const auto image = paintImage (grid());
    struct Case
    {
        int j, r;
        juce::Colour colour;
    };
    const Case cases[] = {
        { 0, 1, Palette::shade },
        { 3, 1, Palette::shade },
        { 4, 1, Palette::cell },
        { 7, 1, Palette::cell },
        { 8, 1, Palette::shade },
        { 15, 1, Palette::cell },
        { 5, 1, Palette::cell.interpolatedWith (Palette::accent, 1.0f) },
        { 6, 1, Palette::cell.interpolatedWith (Palette::accent, 0.3f + 0.7f / 127.0f) },
        { 2, 9, Palette::cell.interpolatedWith (Palette::amber, 0.3f + 0.7f * 64.0f / 127.0f) },
        { 0, 7, Palette::shade }, // the selected row's cells stand on its band unchanged
    };
    for (const auto& c : cases)
    {
        const auto at = fillPoint (c.j, c.r);
        EXPECT_EQ (pixelAt (image, at.x, at.y), c.colour) << "step " << c.j << " row " << c.r;
    }

    // The selected row's band shows between its cells; other rows leave the gap clear.
    const float gapX = cellWidth(); // the two pixels between step 0 and step 1
    EXPECT_EQ (pixelAt (image, gapX, 30.0f * 7 + 15.0f).getAlpha(), 178);
    EXPECT_EQ (pixelAt (image, gapX, 30.0f * 6 + 15.0f).getAlpha(), 0);
}

TEST_F (GridTest, ThePlayheadTintsItsCellByWhetherTheStepIsOn)
{
    setOn (0, { 4 });
    auto colourAt = [this] (int j, int r)
    {
        const auto image = paintImage (grid());
        const auto at = fillPoint (j, r);
        return pixelAt (image, at.x, at.y);
    };

    grid().playStep[0] = 4;
    grid().playStep[1] = 4;
    const auto lit = Palette::cell.interpolatedWith (Palette::accent, 0.3f + 0.7f * 100.0f / 127.0f);
    EXPECT_EQ (colourAt (4, 0), lit.interpolatedWith (Palette::text, 0.45f));
    EXPECT_EQ (colourAt (4, 1), Palette::cell.interpolatedWith (Palette::text, 0.2f));
    EXPECT_EQ (colourAt (3, 1), Palette::shade); // beside it: untouched

    // While stopped the engine publishes -1: no cell is tinted.
    tick();
    ASSERT_EQ (grid().playStep[0], -1);
    EXPECT_EQ (colourAt (4, 0), lit);
    EXPECT_EQ (colourAt (4, 1), Palette::cell);
}

TEST_F (GridTest, ThePlayheadFollowsTheEngineOnTheNextTick)
{
    processor->engine.running.store (true);
    playBlocks (40); // 20,480 samples at 124 BPM: a little over 3.5 sixteenths
    tick();
    for (int t = 0; t < trackCount; ++t)
        EXPECT_EQ (grid().playStep[t], processor->engine.currentStep[(size_t)t].load()) << t;
    EXPECT_EQ (grid().playStep[0], 3);

    const auto image = paintImage (grid());
    const auto at = fillPoint (3, 0);
    EXPECT_EQ (pixelAt (image, at.x, at.y), Palette::shade.interpolatedWith (Palette::text, 0.2f));

    processor->engine.running.store (false);
    playBlocks (1);
    tick();
    EXPECT_EQ (grid().playStep[0], -1);
}

TEST_F (GridTest, OnStepsShowRepeatTicksAndAChanceOutline)
{
    auto& step = sessionTrack (0).steps[1];
    step = Step{ 1, 127 };
    step.repeats = 3;
    tick();

    const float x = cellWidth() + 1.0f, y = 2.0f; // the cell's corner
    const auto lit = Palette::cell.interpolatedWith (Palette::accent, 1.0f);
    const auto mark = lit.overlaidWith (juce::Colours::black.withAlpha (0.75f));
    auto image = paintImage (grid());
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE (sameColour (pixelAt (image, x + 2.5f + 3.0f * (float)k, y + 21.5f), mark))
            << "tick " << k;
    EXPECT_EQ (pixelAt (image, x + 2.5f + 3.0f * 3.0f, y + 21.5f), lit); // no fourth tick

    // The outline runs 2.5 pixels inside the cell, 1.2 thick; inside it the fill shows.
    step.repeats = 1;
    step.chance = 99;
    tick();
    image = paintImage (grid());
    const float middle = x + (cellWidth() - 2.0f) / 2.0f;
    EXPECT_TRUE (sameColour (pixelAt (image, middle, y + 2.5f), mark));
    EXPECT_EQ (pixelAt (image, middle, y + 6.0f), lit);
    EXPECT_EQ (pixelAt (image, middle, y + 0.5f), lit);

    // A step that is off shows neither, whatever it holds.
    step.on = 0;
    step.repeats = 4;
    tick();
    image = paintImage (grid());
    EXPECT_EQ (pixelAt (image, middle, y + 2.5f), Palette::shade);
    EXPECT_EQ (pixelAt (image, x + 2.5f, y + 21.5f), Palette::shade);
}

TEST_F (GridTest, PitchNumbersShowAt16And32ColumnsButNotAt64)
{
    // Counts the pixels of a lit cell that are not its fill colour, clear of the chance outline
    // and the repeat ticks: what a pitch number would draw.
    auto markedPixels = [this] (int j)
    {
        const auto image = paintImage (grid());
        const auto lit = Palette::cell.interpolatedWith (Palette::accent, 1.0f);
        const int left = (int)std::ceil ((float)j * cellWidth() + 1.0f);
        const int right = (int)std::floor ((float)(j + 1) * cellWidth() - 1.0f);
        int marked = 0;
        for (int px = left; px < right; ++px)
            for (int py = 5; py < 22; ++py) // clear of the rounded corners
                if (image.getPixelAt (px, py) != lit)
                    ++marked;
        return marked;
    };

    struct Case
    {
        int longest;
        int columns;
        bool numbers;
    };
    const Case cases[] = { { 16, 16, true }, { 17, 32, true }, { 33, 64, false }, { 64, 64, false } };
    for (const auto& c : cases)
    {
        sessionTrack (0).steps[1] = Step{ 1, 127 };
        sessionTrack (0).steps[2] = Step{ 1, 127 }; // no pitch: nothing drawn on it
        sessionTrack (3).length = (uint8_t)c.longest;
        tick();
        const auto withoutNumber = paintImage (grid());
        sessionTrack (0).steps[1].pitch = -12;
        tick();
        ASSERT_EQ (root->view.visibleSteps, c.columns);

        // The number in 9.5 bold, black at 0.75, centred at the top of the cell less a pixel.
        const float x = (float)1 * cellWidth() + 1.0f;
        const juce::Rectangle<float> box (x + 1.0f, 3.0f, cellWidth() - 4.0f, 24.0f);
        const auto expected =
            c.numbers ? editortest::drawnOnto (withoutNumber, { { "-12", uiFont (9.5f, juce::Font::bold),
                                                                  juce::Colours::black.withAlpha (0.75f), box,
                                                                  juce::Justification::centredTop } })
                      : withoutNumber;
        const juce::Rectangle<float> cell (x, 2.0f, cellWidth() - 2.0f, 26.0f);
        EXPECT_EQ (
            editortest::differingPixels (paintImage (grid()), expected, cell.getSmallestIntegerContainer()),
            0)
            << c.columns << " columns";
        EXPECT_EQ (markedPixels (2), 0) << c.columns << " columns";
    }
}

TEST_F (GridTest, ATrackOfLengthFiveShowsElevenInactiveCells)
{
    sessionTrack (6).length = 5;
    tick();
    const auto image = paintImage (grid());
    int inactive = 0, firstInactive = -1;
    for (int j = 0; j < 16; ++j)
    {
        const auto at = fillPoint (j, 6);
        if (pixelAt (image, at.x, at.y) == Palette::inactive)
        {
            ++inactive;
            if (firstInactive < 0)
                firstInactive = j;
        }
    }
    EXPECT_EQ (inactive, 11);
    EXPECT_EQ (firstInactive, 5);

    // An inactive cell shows nothing of its step, even when the step is on.
    sessionTrack (6).steps[9].on = 1;
    tick();
    const auto again = paintImage (grid());
    const auto at = fillPoint (9, 6);
    EXPECT_EQ (pixelAt (again, at.x, at.y), Palette::inactive);
}

TEST_F (GridTest, WhatTheEngineRecordsWhilePlayingIsLitOnTheNextTick)
{
    processor->setParameterValue (ParameterIds::midi, 2.0f); // "Keys play tracks"
    processor->engine.recordArmed.store (true);
    processor->engine.running.store (true);
    processor->setParameterValue (ParameterIds::sync, 0.0f);

    // Track 2 plays note 38: a key on it at the start of the first block records step 0.
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 38, (juce::uint8)90), 0);
    processor->processBlock (audio, midi);
    ASSERT_EQ (sessionTrack (1).steps[0].on, 1);
    ASSERT_EQ (shownTrack (1).steps[0].on, 0); // not yet seen by the editor

    editortest::RepaintCounter repaints (grid());
    repaints.reset();
    tick();
    EXPECT_GT (repaints.count(), 0);
    grid().playStep[1] = -1; // only the recorded step's own colour
    const auto image = paintImage (grid());
    const auto at = fillPoint (0, 1);
    EXPECT_EQ (pixelAt (image, at.x, at.y),
               Palette::cell.interpolatedWith (Palette::accent, 0.3f + 0.7f * 90.0f / 127.0f));
}

TEST_F (GridTest, AGridEditShowsInTheLaneViewOnTheNextTick)
{
    auto& lanes = root->laneView;
    const float laneCell = (float)lanes.getWidth() / 16.0f;
    auto barColour = [&]
    {
        const auto image = paintImage (lanes);
        return pixelAt (image, 6.5f * laneCell, 100.0f);
    };
    EXPECT_TRUE (sameColour (barColour(), Palette::panel.overlaidWith (Palette::shade.withAlpha (0.9f))));

    editortest::RepaintCounter repaints (lanes);
    repaints.reset();
    press (cellCentre (6, 0));       // the selected track 1
    EXPECT_EQ (repaints.count(), 0); // the grid repaints itself; the lane view waits for the tick
    tick();
    EXPECT_GT (repaints.count(), 0);
    EXPECT_EQ (barColour(), Palette::accent);
}

TEST_F (GridTest, AGridEditIsWhatTheEnginePlaysInItsNextBlock)
{
    press (cellCentre (0, 1)); // track 2, note 38, step 0
    press (cellCentre (0, 2)); // track 3, note 39
    press (cellCentre (0, 2)); // ... and off again
    processor->engine.running.store (true);
    processor->setParameterValue (ParameterIds::sync, 0.0f);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    processor->processBlock (audio, midi);
    std::vector<int> notes;
    for (const auto event : midi)
        if (event.getMessage().isNoteOn())
        {
            notes.push_back (event.getMessage().getNoteNumber());
            EXPECT_EQ (event.samplePosition, 0);
        }
    EXPECT_EQ (notes, (std::vector<int>{ 38 }));
}
} // namespace
