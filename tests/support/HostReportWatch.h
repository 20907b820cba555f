#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Listens to a processor as a framework client does and counts what it tells the host about its
// saved state beyond the parameters (updateHostDisplay with nonParameterStateChanged), and
// whether every such report came on the message thread.
class HostReportWatch : private juce::AudioProcessorListener
{
public:
    explicit HostReportWatch (juce::AudioProcessor& watchedProcessor)
        : watched (watchedProcessor)
    {
        watched.addListener (this);
    }
    ~HostReportWatch() override { watched.removeListener (this); }

    int stateReports() const { return reports; }
    bool allOnMessageThread() const { return onMessageThread; }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (!details.nonParameterStateChanged)
            return;
        ++reports;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }

    juce::AudioProcessor& watched;
    int reports = 0;
    bool onMessageThread = true;
};
