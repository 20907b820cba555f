/*
 * Runs a table of named gestures, each on a new processor and Root, and compares the number of
 * state reports with what the table expects. The helpers turn cell indices into points and send
 * mouse events straight to the grid or the track list; other gestures go through the click, drag
 * and choose helpers. After each gesture the test ticks the Root and calls the processor's
 * reporter by hand, because no timer fires here. The order is set-up, watch, gesture, tick,
 * report.
 */
#include "ActionsTestSupport.h"

#include "editor/Grid.h"
#include "editor/LaneView.h"
#include "editor/TrackList.h"
#include "support/HostReportWatch.h"

#include <functional>
#include <string>
#include <vector>

// Every door through which the editor writes the session tells the host, once the processor's
// timer has run, that its saved state changed; a gesture that changes nothing, or only a
// parameter (which the host follows itself), does not.

namespace
{
using actionstest::ActionsFixture;
using editortest::mouseEvent;

class EditorSessionChanges : public ActionsFixture
{
protected:
    // Finds the strip by its dynamic type among the Root's controls and returns the first. When
    // there is none it throws, which ends the whole test, so the gestures after it do not run.
    stwui::KeyStrip& keyStrip()
    {
        for (auto* component : root->controls)
            if (auto* strip = dynamic_cast<stwui::KeyStrip*> (component))
                return *strip;
        throw std::runtime_error ("no key strip");
    }

    // The centre of step j of row r in the grid.
    juce::Point<float> gridCell (int j, int r)
    {
        // The width depends on the grid's size and the visible steps at the time of the call, so a
        // Root must exist. Rows are 30 high: step 1 of row 0 is 1.5 cell widths across and 15
        // down.
        const float cellWidth = (float)root->grid.getWidth() / (float)root->view.visibleSteps;
        return { ((float)j + 0.5f) * cellWidth, 30.0f * (float)r + 15.0f };
    }

    // A column ends where the next begins, so the bounds need one entry more than there are
    // columns. Rows are 26 high: row 2 has its centre at 2 * 26 + 13 = 65.
    juce::Point<float> trackCell (int column, int row)
    {
        const auto left = stwui::trackColumnBounds[(size_t)column];
        const auto right = stwui::trackColumnBounds[(size_t)column + 1];
        return { (float)(left + right) * 0.5f, 26.0f * (float)row + 13.0f };
    }

    void pressGrid (int j, int r) { root->grid.mouseDown (mouseEvent (root->grid, gridCell (j, r))); }
    void pressTrackList (int column, int row)
    {
        // Both events use one point, so neither counts as dragged.
        root->trackList.mouseDown (mouseEvent (root->trackList, trackCell (column, row)));
        root->trackList.mouseUp (mouseEvent (root->trackList, trackCell (column, row)));
    }
};

struct Gesture
{
    std::string name;
    std::function<void()> perform;
    bool changesState;
};

TEST_F (EditorSessionChanges, EveryEditDoorReportsAChangeAndNothingElseDoes)
{
    // The lambdas hold this and look up root when they run, so they act on the Root the loop has
    // just made.
    const std::vector<Gesture> gestures{
        { "grid: switch a step on", [this] { pressGrid (1, 0); }, true },
        { "grid: a press past the track's end", [this] { pressGrid (14, 6); }, false },
        { "lane view: set a velocity",
          [this]
          {
              root->view.selectedLane = 0;
              root->laneView.mouseDown (mouseEvent (root->laneView, { 5.0f, 8.0f }));
          },
          true },
        { "track list: direction", [this] { pressTrackList (stwui::directionColumn, 2); }, true },
        { "track list: KEY", [this] { pressTrackList (stwui::keyColumn, 2); }, true },
        { "track list: solo", [this] { pressTrackList (stwui::soloColumn, 2); }, true },
        { "track list: mute is a parameter", [this] { pressTrackList (stwui::muteColumn, 2); }, false },
        { "track list: note drag",
          [this]
          {
              auto& list = root->trackList;
              const auto from = trackCell (stwui::noteColumn, 0);
              list.mouseDown (mouseEvent (list, from));
              // Passing from as the down point makes this a drag of 20 upwards. No mouseUp
              // follows: the report is expected from the drag alone.
              list.mouseDrag (mouseEvent (list, from.translated (0.0f, -20.0f), from));
          },
          true },
        { "track list: speed menu", [this] { stwui::onSpeedMenu (root->trackList, 0) (2); }, true },
        { "scale keys", [this] { click (keyStrip()); }, true },
        { "scene: store", [this] { click (tog (actionstest::firstScene)); }, true },
        { "CLEAR ALL", [this] { click (tog (actionstest::clearAll)); }, true },
        { "NEW SESSION on a new session", [this] { click (tog (actionstest::newSession)); }, false },
        { "CLEAR TRACK", [this] { click (tog (actionstest::clearTrack)); }, true },
        { "NEW NOTES", [this] { click (tog (actionstest::newNotes)); }, true },
        { "HUMANIZE", [this] { click (tog (actionstest::humanize)); }, true },
        { "PULSES", [this] { drag (val (actionstest::pulses), -12.0f); }, true },
        { "REPEATS shape", [this] { choose (pick (actionstest::repeats), 2); }, true },
        { "SOUND", [this] { choose (pick (actionstest::sound), 20); }, true },
        { "TEMPO is a parameter", [this] { drag (val (actionstest::tempo), -12.0f); }, false },
    };

    for (const auto& gesture : gestures)
    {
        // The Root was built on a reference to the processor, so it goes before the next line
        // destroys the old processor.
        root.reset();
        processor = std::make_unique<StepwrightProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);
        makeRoot();
        // Declared inside the loop, the watch is gone before the next turn replaces the processor
        // it refers to.
        HostReportWatch watch (*processor);

        gesture.perform();
        tick();
        processor->sessionChangeReporter.reportPendingChanges();
        EXPECT_EQ (watch.stateReports(), gesture.changesState ? 1 : 0) << gesture.name;
        // A second run with no gesture between must add nothing: the count stays at 1 for a change
        // and at 0 otherwise.
        processor->sessionChangeReporter.reportPendingChanges();
        EXPECT_EQ (watch.stateReports(), gesture.changesState ? 1 : 0) << gesture.name << ", again";
    }
}
} // namespace
