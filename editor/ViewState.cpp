/*
 * Holds the editor's copy of the current pattern and derives from it, at each pull, how many step
 * columns are shown.
 */
#include "editor/ViewState.h"

#include "core/StepwrightProcessor.h"

#include <algorithm>

ViewState::ViewState (StepwrightProcessor& editedProcessor)
    : processor (&editedProcessor)
{
}

ViewState::~ViewState() = default;

void ViewState::setStatus (const juce::String& text)
{
    status = text;
    statusTime = juce::Time::getMillisecondCounter();
}

void ViewState::pullSnapshot()
{
    snapshot = processor->getPatternSnapshot();
    visibleSteps = visibleStepsFor (snapshot);
}

int32_t visibleStepsFor (const Pattern& pattern)
{
    // Starting at 16 covers zero lengths; a longest track of 20 gives 32, one of 200 still 64.
    int longest = 16;
    for (const auto& track : pattern.tracks)
        longest = std::max (longest, static_cast<int> (track.length));
    return longest <= 16 ? 16 : longest <= 32 ? 32 : 64;
}
