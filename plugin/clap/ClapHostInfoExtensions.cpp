// The small extensions through which the host learns about the processor and tells it about its
// surroundings: latency, tail, render mode and the track the instance sits on.

#include "plugin/clap/ClapExtensions.h"
#include "plugin/clap/ClapInstance.h"

#include <cmath>

void ClapInstance::trackInfoChanged()
{
    if (hostExtensions.trackInfo == nullptr || hostExtensions.trackInfo->get == nullptr)
        return;

    clap::TrackInfo info{};
    if (!hostExtensions.trackInfo->get (&host, &info))
        return;

    juce::AudioProcessor::TrackProperties properties;
    if ((info.flags & clap::trackInfoHasTrackName) != 0)
    {
        info.name[clap::nameSize - 1] = 0; // whatever the host wrote, the text ends inside the buffer
        properties.name = juce::String::fromUTF8 (info.name);
    }
    if ((info.flags & clap::trackInfoHasTrackColor) != 0)
        properties.colour =
            juce::Colour (info.color.red, info.color.green, info.color.blue, info.color.alpha);
    processor->updateTrackProperties (properties);
}

const clap::PluginLatency ClapExtensions::latency = {
    [] (const clap::Plugin* p)
    { return static_cast<uint32_t> (std::max (0, ClapInstance::of (p).processor->getLatencySamples())); },
};

const clap::PluginTail ClapExtensions::tail = {
    [] (const clap::Plugin* p)
    {
        const auto& instance = ClapInstance::of (p);
        const auto samples = instance.processor->getTailLengthSeconds() * instance.sampleRate;
        if (!std::isfinite (samples) || samples >= static_cast<double> (INT32_MAX))
            return static_cast<uint32_t> (INT32_MAX); // endless
        return static_cast<uint32_t> (std::max (0.0, std::ceil (samples)));
    },
};

const clap::PluginRender ClapExtensions::render = {
    // has_hard_realtime_requirement
    [] (const clap::Plugin*) { return false; },
    // set
    [] (const clap::Plugin* p, clap::RenderMode mode)
    {
        if (mode != clap::renderRealtime && mode != clap::renderOffline)
            return false;
        ClapInstance::of (p).processor->setNonRealtime (mode == clap::renderOffline);
        return true;
    },
};

const clap::PluginTrackInfo ClapExtensions::trackInfo = {
    [] (const clap::Plugin* p) { ClapInstance::of (p).trackInfoChanged(); },
};
