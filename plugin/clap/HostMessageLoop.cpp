/*
 * Feeds JUCE's dispatch from two host sources on Linux, a periodic timer and ready file
 * descriptors, both ending in dispatchPending. The constructor registers with whichever the host
 * offers and the destructor withdraws it, so the host and extension structs must outlive this
 * object. registeredFds holds what the host accepted and is rebuilt whenever JUCE's descriptors
 * change.
 */
#include "plugin/clap/HostMessageLoop.h"

namespace juce
{
// JUCE's message dispatch (juce_events, Linux and Windows); its plug-in clients call it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int maxDispatchesPerCall = 64; // a flood of messages never holds the host's loop for long
}

void HostMessageLoop::dispatchPending()
{
    // The limit is tested first: with 70 messages pending, 64 run now and 6 wait for the next
    // call.
    for (int i = 0; i < maxDispatchesPerCall && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

#if JUCE_LINUX
HostMessageLoop::HostMessageLoop (const clap::Host& hostIn, const clap::HostTimerSupport* timersIn,
                                  const clap::HostPosixFdSupport* fdsIn)
    : host (hostIn)
    , timers (timersIn)
    , fds (fdsIn)
{
    if (timers != nullptr && timers->register_timer != nullptr)
    {
        // If the host refuses, timerId stays empty, so ownsTimer matches no id and the destructor
        // unregisters no timer.
        clap::Id id = clap::invalidId;
        if (timers->register_timer (&host, timerPeriodMs, &id))
            timerId = id;
    }

    if (fds != nullptr && fds->register_fd != nullptr && fds->unregister_fd != nullptr)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        registerFds();
    }
}

HostMessageLoop::~HostMessageLoop()
{
    if (fds != nullptr && fds->register_fd != nullptr && fds->unregister_fd != nullptr)
    {
        // Stop listening first, so that no late fdCallbacksChanged registers descriptors again.
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
        unregisterFds();
    }

    if (timerId && timers->unregister_timer != nullptr)
        timers->unregister_timer (&host, *timerId);
}

void HostMessageLoop::onTimer()
{
    dispatchPending();
}

void HostMessageLoop::onFd (int fd)
{
    // The callback may queue messages; dispatching afterwards delivers them in the same call.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
    dispatchPending();
}

void HostMessageLoop::fdCallbacksChanged()
{
    // Withdraws from our own record, as JUCE's list may no longer hold a removed descriptor.
    unregisterFds();
    registerFds();
}

void HostMessageLoop::registerFds()
{
    for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        if (fds->register_fd (&host, fd, clap::posixFdRead | clap::posixFdError))
            registeredFds.push_back (fd);
}

void HostMessageLoop::unregisterFds()
{
    for (const auto fd : registeredFds)
        fds->unregister_fd (&host, fd);
    registeredFds.clear();
}
#endif
