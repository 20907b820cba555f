#include "editor/Grid.h"

#include "editor/ViewState.h"

namespace stwui
{
Grid::Grid (ViewState* viewState)
    : view (viewState)
{
}
Grid::~Grid() = default;
void Grid::mouseDown (const juce::MouseEvent&) {}
void Grid::mouseDrag (const juce::MouseEvent&) {}
void Grid::paint (juce::Graphics&) {}
void Grid::setStep (int, int) {}
} // namespace stwui
