// The module's one exported symbol: the entry a CLAP host looks up after loading the file.

#include "plugin/clap/ClapFactory.h"

#include <juce_core/juce_core.h>

#include <cstring>

#if JUCE_WINDOWS
#include <windows.h>

// JUCE registers its window classes with the module it runs in, which is this DLL, not the host's
// program (JUCE's own plug-in clients do the same).
extern "C" BOOL WINAPI DllMain (HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        juce::Process::setCurrentModuleInstanceHandle (instance);
    return TRUE;
}

#define CORVANE_CLAP_EXPORT __declspec(dllexport)
#else
#define CORVANE_CLAP_EXPORT __attribute__ ((visibility ("default")))
#endif

extern "C" CORVANE_CLAP_EXPORT const clap::PluginEntry clap_entry = {
    { clap::versionMajor, clap::versionMinor, clap::versionRevision },
    [] (const char* pluginPath) { return initialiseModule (pluginPath); },
    [] { shutdownModule(); },
    [] (const char* factoryId) -> const void*
    {
        if (factoryId != nullptr && std::strcmp (factoryId, clap::pluginFactoryId) == 0)
            return &pluginFactory();
        return nullptr;
    },
};
