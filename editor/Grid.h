#pragma once

#include "core/MusicTables.h"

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

    int playStep[trackCount]{}; // step each track is on (-1 stopped); written by the Root's tick
    ViewState* view;
    int dragRow = -1;   // row being painted, -1 none
    int paintValue = 1; // on flag written to every painted step

private:
    // The row under a mouse event; it truncates toward zero, so a point a little above the grid
    // still counts as row 0.
    static int rowAt (const juce::MouseEvent& event);
};
} // namespace stwui
