#include "editor/LaneView.h"

#include "editor/ViewState.h"

namespace stwui
{
LaneView::LaneView (ViewState* viewState)
    : view (viewState)
{
}
LaneView::~LaneView() = default;
void LaneView::mouseDown (const juce::MouseEvent& event)
{
    mouseDrag (event);
}
void LaneView::mouseDrag (const juce::MouseEvent&) {}
void LaneView::paint (juce::Graphics&) {}
} // namespace stwui
