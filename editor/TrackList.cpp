#include "editor/TrackList.h"

#include "editor/ViewState.h"

namespace stwui
{
TrackList::TrackList (ViewState* viewState)
    : view (viewState)
{
}
TrackList::~TrackList() = default;
void TrackList::mouseMove (const juce::MouseEvent&) {}
void TrackList::mouseDown (const juce::MouseEvent&) {}
void TrackList::mouseDrag (const juce::MouseEvent&) {}
void TrackList::paint (juce::Graphics&) {}
bool TrackList::cellAt (const juce::MouseEvent&, int&, int&) const
{
    return false;
}
void TrackList::applyDrag (int, int, Track&) {}
} // namespace stwui
