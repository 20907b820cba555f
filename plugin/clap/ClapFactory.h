#pragma once

#include "plugin/clap/ClapAbi.h"

// The module's one plug-in: its descriptor and the factory that makes its instances.
const clap::PluginDescriptor& pluginDescriptor();
const clap::PluginFactory& pluginFactory();

// The module's entry calls, after the host loads it and before it unloads it.
bool initialiseModule (const char* pluginPath);
void shutdownModule();
