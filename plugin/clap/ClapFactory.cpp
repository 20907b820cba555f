#include "plugin/clap/ClapFactory.h"

#include "plugin/clap/ClapInstance.h"

#include <atomic>
#include <cstring>

namespace
{
// The reverse-domain id hosts save projects with: never to change.
constexpr const char* pluginId = "com.marrowind.corvane-sequencer";

constexpr const char* features[] = { "instrument", "note-effect", "stereo", nullptr };

const clap::PluginDescriptor descriptor = {
    { clap::versionMajor, clap::versionMinor, clap::versionRevision },
    pluginId,
    "Corvane Sequencer",
    "Marrowind",
    "",
    "",
    "",
    "1.0.0",
    "16-track MIDI step sequencer with built-in drum and synth sounds",
    features,
};

std::atomic<int> moduleUsers{ 0 }; // hosts may init the entry more than once; each init has its deinit

const clap::PluginFactory factory = {
    // get_plugin_count
    [] (const clap::PluginFactory*) { return 1u; },
    // get_plugin_descriptor
    [] (const clap::PluginFactory*, uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    // create_plugin: main thread. The host is not called back before the plug-in's init.
    [] (const clap::PluginFactory*, const clap::Host* host, const char* id) -> const clap::Plugin*
    {
        if (moduleUsers.load() <= 0 || host == nullptr || id == nullptr || std::strcmp (id, pluginId) != 0)
            return nullptr;
        if (host->clap_version.major < 1)
            return nullptr;
        return (new ClapInstance (*host, descriptor))->plugin();
    },
};
} // namespace

const clap::PluginDescriptor& pluginDescriptor()
{
    return descriptor;
}

const clap::PluginFactory& pluginFactory()
{
    return factory;
}

bool initialiseModule (const char*)
{
    ++moduleUsers;
    return true;
}

void shutdownModule()
{
    if (moduleUsers.load() > 0)
        --moduleUsers;
}
