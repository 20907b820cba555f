/*
 * A timer compares the change counter with the last reported value, so several changes between
 * ticks become one host notification.
 */
#include "core/SessionChangeReporter.h"

SessionChangeReporter::SessionChangeReporter (juce::AudioProcessor& processorIn,
                                              const std::atomic<uint32_t>& changeCount)
    : processor (processorIn)
    , changes (changeCount)
    , reported (changeCount.load())
{
    startTimer (intervalMs);
}

SessionChangeReporter::~SessionChangeReporter()
{
    stopTimer();
}

void SessionChangeReporter::reportPendingChanges()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto count = changes.load();
    // Stored before the host is told, so a change counted during that call is reported next time.
    if (reported.exchange (count) != count)
        processor.updateHostDisplay (
            juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void SessionChangeReporter::forgetPendingChanges()
{
    // Marks the changes so far as reported without notifying the host.
    reported.store (changes.load());
}

void SessionChangeReporter::timerCallback()
{
    reportPendingChanges();
}
