#pragma once

#include "core/MusicTables.h"
#include "core/Session.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ViewState;

namespace stwui
{
// One row of step cells per track: click to switch a step, drag to paint the row.
class Grid : public juce::Component
{
public:
    explicit Grid (ViewState* viewState);
    ~Grid() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // Sets the step's on flag to paintValue, in the Session and then in the snapshot, unless the
    // snapshot already holds it.
    void setStep (int row, int step);

    // Repaints what changed since the last call, and no more: a step whose look changed, the old
    // and the new playhead cell of a row, a row whose selection, length or KEY flag changed, the
    // whole grid when the column count changed. The Root's tick calls it with the selected track
    // it shows.
    void repaintChangedCells (int selected);

    int playStep[trackCount]{}; // step each track is on (-1 stopped); written by the Root's tick
    ViewState* view;
    int dragRow = -1;   // row being painted, -1 none
    int paintValue = 1; // on flag written to every painted step

private:
    // The row under a mouse event; it truncates toward zero, so a point a little above the grid
    // still counts as row 0.
    static int rowAt (const juce::MouseEvent& event);

    // Every pixel the cell of row r, column j may paint: the cell, and the repeat ticks that run
    // past a narrow cell into its right-hand neighbours.
    juce::Rectangle<int> cellReach (int r, int j) const;
    juce::Rectangle<int> rowArea (int r) const;
    void paintCell (juce::Graphics& g, int r, int j, float cellWidth) const;

    // What the last repaintChangedCells asked to show.
    struct Shown
    {
        Pattern pattern{};
        int playStep[trackCount]{};
        int selected = -1;
        int visibleSteps = 0; // 0: nothing shown yet
    };
    Shown lastShown;
};
} // namespace stwui
