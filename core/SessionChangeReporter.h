#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

// Tells the host that the processor's saved state changed without a parameter changing (an edit
// of the pattern, a recorded step, a scene switched in), so that it marks its project as unsaved.
// Whoever changes the Session raises a counter (SequencerEngine::noteSessionChanged, from any
// thread); this timer, on the message thread, reports each change once, and nothing while the
// counter stands still.
class SessionChangeReporter : private juce::Timer
{
public:
    static constexpr int intervalMs = 50;

    SessionChangeReporter (juce::AudioProcessor& processor, const std::atomic<uint32_t>& changeCount);
    ~SessionChangeReporter() override;

    // Message thread: reports to the host now when the counter moved since the last report.
    void reportPendingChanges();

    // Any thread: changes made so far are not reported. A state load calls it, as the state it
    // brings is the host's own.
    void forgetPendingChanges();

private:
    void timerCallback() override;

    juce::AudioProcessor& processor;
    const std::atomic<uint32_t>& changes;
    std::atomic<uint32_t> reported;

    JUCE_DECLARE_NON_COPYABLE (SessionChangeReporter)
};
