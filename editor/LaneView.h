#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

struct ViewState;

namespace stwui
{
struct LaneRange
{
    int minimum;
    int maximum;
};

// By ViewState::selectedLane: velocity, length, shift, pitch, repeats, chance.
inline constexpr std::array<LaneRange, 6> laneRanges{
    { { 1, 127 }, { 5, 200 }, { -50, 50 }, { -24, 24 }, { 1, 8 }, { 0, 100 } }
};

// The selected lane of the selected track as bars; dragging draws values.
class LaneView : public juce::Component
{
public:
    explicit LaneView (ViewState* viewState);
    ~LaneView() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    ViewState* view;
};
} // namespace stwui
