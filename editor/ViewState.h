#pragma once

#include "core/Session.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

class StepwrightProcessor;

// The editor's view model, shared by pointer between the Root, its areas, the KeyStrip and the
// actions. Message thread only.
struct ViewState
{
    explicit ViewState (StepwrightProcessor& editedProcessor);
    ~ViewState();

    // Status text for the help line; the Root's next tick shows it, for 3.5 s.
    void setStatus (const juce::String& text);

    // snapshot = a copy of the current pattern (taken under the session lock), then visibleSteps
    // follows its longest track.
    void pullSnapshot();

    StepwrightProcessor* processor; // not owned
    Pattern snapshot{};             // the editor's copy of the current pattern
    int32_t selectedLane = 0;       // index into laneNames
    int32_t visibleSteps = 16;      // step columns shown: 16, 32 or 64
    juce::String status;
    uint32_t statusTime = 0;                          // juce::Time::getMillisecondCounter when status was set
    std::unique_ptr<juce::FileChooser> exportChooser; // the running MIDI export dialog

    JUCE_DECLARE_NON_COPYABLE (ViewState)
};

// 16, 32 or 64: the fewest columns that show the longest track of the pattern.
int32_t visibleStepsFor (const Pattern& pattern);
