#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// Listens to a processor as a framework client does and counts what it tells the host about its
// saved state beyond the parameters (updateHostDisplay with nonParameterStateChanged), and
// whether every such report came on the message thread. A plug-in host may hear of them on
// another thread than the one that reads the count.
class HostReportWatch : private juce::AudioProcessorListener
{
public:
    explicit HostReportWatch (juce::AudioProcessor& watchedProcessor)
        : watched (watchedProcessor)
    {
        watched.addListener (this);
    }
    ~HostReportWatch() override { watched.removeListener (this); }

    int stateReports() const { return reports.load(); }
    bool allOnMessageThread() const { return onMessageThread.load(); }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (!details.nonParameterStateChanged)
            return;
        if (!juce::MessageManager::existsAndIsCurrentThread())
            onMessageThread = false;
        ++reports;
    }

    juce::AudioProcessor& watched;
    std::atomic<int> reports{ 0 };
    std::atomic<bool> onMessageThread{ true };
};
