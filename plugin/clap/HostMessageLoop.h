#pragma once

#include "plugin/clap/ClapAbi.h"

#include <juce_events/juce_events.h>
#if JUCE_LINUX
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#include <optional>
#include <vector>

// Runs JUCE's message loop inside the host's: a plug-in has no loop of its own, so on Linux JUCE's
// queued messages, timers and X11 events are dispatched from the host's timer and, where the host
// offers it, as soon as one of JUCE's file descriptors is ready. On Windows JUCE posts its messages
// to a hidden window of its own, made on the thread that started JUCE (the host's main thread),
// so the host's own message loop dispatches them and nothing is registered with the host.
// Main thread only.
#if JUCE_LINUX
class HostMessageLoop : private juce::LinuxEventLoopInternal::Listener
{
public:
    static constexpr uint32_t timerPeriodMs = 10;

    HostMessageLoop (const clap::Host& host, const clap::HostTimerSupport* timers,
                     const clap::HostPosixFdSupport* fds);
    ~HostMessageLoop() override;

    bool ownsTimer (clap::Id id) const { return timerId == id; }
    void onTimer();
    void onFd (int fd);

    // Dispatches what is pending now, without waiting.
    static void dispatchPending();

private:
    void fdCallbacksChanged() override;
    void registerFds();
    void unregisterFds();

    const clap::Host& host;
    const clap::HostTimerSupport* timers;
    const clap::HostPosixFdSupport* fds;
    std::optional<clap::Id> timerId;
    std::vector<int> registeredFds;
};
#else
class HostMessageLoop
{
public:
    HostMessageLoop (const clap::Host&, const clap::HostTimerSupport*, const clap::HostPosixFdSupport*) {}

    bool ownsTimer (clap::Id) const { return false; }
    void onTimer() {}
    void onFd (int) {}

    // Dispatches what is pending now, without waiting.
    static void dispatchPending();
};
#endif
