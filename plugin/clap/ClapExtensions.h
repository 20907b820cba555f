#pragma once

#include "plugin/clap/ClapAbi.h"

// The extension records that ClapInstance::getExtension hands out, one per file that implements it.
struct ClapExtensions
{
    static const clap::PluginLatency latency;               // ClapHostInfoExtensions.cpp
    static const clap::PluginTail tail;                     // ClapHostInfoExtensions.cpp
    static const clap::PluginRender render;                 // ClapHostInfoExtensions.cpp
    static const clap::PluginTrackInfo trackInfo;           // ClapHostInfoExtensions.cpp
    static const clap::PluginAudioPorts audioPorts;         // ClapPortsExtensions.cpp
    static const clap::PluginNotePorts notePorts;           // ClapPortsExtensions.cpp
    static const clap::PluginNoteName noteName;             // ClapPortsExtensions.cpp
    static const clap::PluginParams params;                 // ClapParamsExtension.cpp
    static const clap::PluginState state;                   // ClapStateExtension.cpp
    static const clap::PluginGui gui;                       // ClapGuiExtension.cpp
    static const clap::PluginTimerSupport timerSupport;     // ClapInstance.cpp
    static const clap::PluginPosixFdSupport posixFdSupport; // ClapInstance.cpp
};
