/*
 * Puts a CLAP plug-in record in front of one JUCE processor and carries it from construction to
 * destruction. Each callback in the record finds its instance through plugin_data and forwards to
 * a method. The constructor leaves the host alone; init looks up the host's extensions and then
 * builds the message loop that needs them. Activation prepares the processor and buffers for
 * audio, and deactivation releases the processor's resources. In the other direction, getExtension
 * hands out static records, two of which pass the host's timer and descriptor events to the
 * message loop.
 */
#include "plugin/clap/ClapInstance.h"

#include "plugin/clap/ClapExtensions.h"

#include <cstring>

// Supplied by the plug-in's own code, as for JUCE's wrappers; the instance owns the processor it
// returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// Room for the MIDI of one chunk: far more than the engine ever sends, so adding never allocates.
constexpr size_t midiBytesPerChunk = 64 * 1024;
constexpr int outputChannels = 2;

// Nothing checks the cast, so the id and the Extension type must belong together at each call.
template <typename Extension>
const Extension* hostExtension (const clap::Host& host, const char* id)
{
    if (host.get_extension == nullptr)
        return nullptr;
    return static_cast<const Extension*> (host.get_extension (&host, id));
}

// Only the first text may be null, as it comes from the host; the second must be a real string.
bool isEqual (const char* a, const char* b)
{
    return a != nullptr && std::strcmp (a, b) == 0;
}
} // namespace

// Members are built in the order the class declares them: JUCE first, then the processor, then the
// parameter table that reads it. The host is held by reference and must outlive the instance.
ClapInstance::ClapInstance (const clap::Host& hostIn, const clap::PluginDescriptor& descriptor)
    : host (hostIn)
    , processor (createPluginFilter())
    , parameters (*processor)
{
    clapPlugin.desc = &descriptor;
    clapPlugin.plugin_data = this;
    clapPlugin.init = [] (const clap::Plugin* p) { return of (p).init(); };
    // The record is a member of the instance, so the host's pointer is dead once this returns.
    clapPlugin.destroy = [] (const clap::Plugin* p) { delete &of (p); };
    clapPlugin.activate = [] (const clap::Plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames)
    { return of (p).activate (rate, minFrames, maxFrames); };
    clapPlugin.deactivate = [] (const clap::Plugin* p) { of (p).deactivate(); };
    clapPlugin.start_processing = [] (const clap::Plugin* p) { return of (p).startProcessing(); };
    clapPlugin.stop_processing = [] (const clap::Plugin* p) { of (p).stopProcessing(); };
    clapPlugin.reset = [] (const clap::Plugin* p) { of (p).reset(); };
    clapPlugin.process = [] (const clap::Plugin* p, const clap::Process* data)
    { return data != nullptr ? of (p).process (*data) : clap::processError; };
    clapPlugin.get_extension = [] (const clap::Plugin* p, const char* id)
    { return of (p).getExtension (id); };
    clapPlugin.on_main_thread = [] (const clap::Plugin* p) { of (p).onMainThread(); };

    processor->setPlayHead (&playHead);
    // Gives the processor a layout of no inputs and two outputs before the first activation, which
    // replaces the rate and block size.
    processor->setPlayConfigDetails (0, outputChannels, sampleRate, 512);
}

ClapInstance::~ClapInstance()
{
    // A JUCE editor must be deleted before its processor, so it goes first.
    destroyGui();
    processor->removeListener (this);
    messageLoop.reset();
    processor->setPlayHead (nullptr);
    processor.reset(); // before JUCE itself may go
}

// Extensions the host lacks stay null and do not fail the call; code that uses them has to check.
bool ClapInstance::init()
{
    hostExtensions.params = hostExtension<clap::HostParams> (host, clap::extParams);
    hostExtensions.state = hostExtension<clap::HostState> (host, clap::extState);
    hostExtensions.gui = hostExtension<clap::HostGui> (host, clap::extGui);
    hostExtensions.trackInfo = hostExtension<clap::HostTrackInfo> (host, clap::extTrackInfo);
    // Hosts that know this extension only by its draft id are asked again; getExtension accepts
    // both ids too.
    if (hostExtensions.trackInfo == nullptr)
        hostExtensions.trackInfo = hostExtension<clap::HostTrackInfo> (host, clap::extTrackInfoDraft);
    hostExtensions.timerSupport = hostExtension<clap::HostTimerSupport> (host, clap::extTimerSupport);
    hostExtensions.posixFdSupport = hostExtension<clap::HostPosixFdSupport> (host, clap::extPosixFdSupport);

    messageLoop =
        std::make_unique<HostMessageLoop> (host, hostExtensions.timerSupport, hostExtensions.posixFdSupport);
    // Listening starts after the lookups, so no processor callback finds the host's records still
    // unset.
    processor->addListener (this);
    trackInfoChanged();
    return true;
}

bool ClapInstance::activate (double newSampleRate, uint32_t, uint32_t maxFrames)
{
    // Written as a negated comparison so that NaN is refused too.
    if (!(newSampleRate > 0.0) || maxFrames == 0)
        return false;

    // The processor is never handed more than this at once; longer host blocks are split.
    maxFramesPerChunk = std::min<uint32_t> (maxFrames, 1u << 20);
    sampleRate = newSampleRate;

    renderBuffer.setSize (outputChannels, static_cast<int> (maxFramesPerChunk));
    midi.ensureSize (midiBytesPerChunk);
    // Layout, rate and block size are set before prepareToPlay, where the processor may read them.
    // A host maximum of 2,000,000 frames arrives here as 1,048,576.
    processor->setPlayConfigDetails (0, outputChannels, sampleRate, static_cast<int> (maxFramesPerChunk));
    processor->prepareToPlay (sampleRate, static_cast<int> (maxFramesPerChunk));
    // Raised only once everything is prepared; deactivate lowers it before releasing anything.
    active = true;
    return true;
}

void ClapInstance::deactivate()
{
    active = false;
    processor->releaseResources();
}

bool ClapInstance::startProcessing()
{
    processing = true;
    return true;
}

void ClapInstance::stopProcessing()
{
    processing = false;
}

void ClapInstance::reset()
{
    processor->reset();
}

// The records are static and shared by all instances, so the pointers outlive any one of them. A
// null or unknown id matches nothing and gives null.
const void* ClapInstance::getExtension (const char* id) const
{
    if (isEqual (id, clap::extLatency))
        return &ClapExtensions::latency;
    if (isEqual (id, clap::extTail))
        return &ClapExtensions::tail;
    if (isEqual (id, clap::extRender))
        return &ClapExtensions::render;
    if (isEqual (id, clap::extState))
        return &ClapExtensions::state;
    if (isEqual (id, clap::extTrackInfo) || isEqual (id, clap::extTrackInfoDraft))
        return &ClapExtensions::trackInfo;
    if (isEqual (id, clap::extAudioPorts))
        return &ClapExtensions::audioPorts;
    if (isEqual (id, clap::extParams))
        return &ClapExtensions::params;
    if (isEqual (id, clap::extNotePorts))
        return &ClapExtensions::notePorts;
    if (isEqual (id, clap::extNoteName))
        return &ClapExtensions::noteName;
    if (isEqual (id, clap::extTimerSupport))
        return &ClapExtensions::timerSupport;
    if (isEqual (id, clap::extPosixFdSupport))
        return &ClapExtensions::posixFdSupport;
    if (isEqual (id, clap::extGui))
        return &ClapExtensions::gui;
    return nullptr;
}

void ClapInstance::onMainThread() {}

const clap::PluginTimerSupport ClapExtensions::timerSupport = {
    [] (const clap::Plugin* p, clap::Id timerId)
    {
        auto& instance = ClapInstance::of (p);
        // There is no message loop before init, and a timer id that it does not own is ignored.
        if (instance.messageLoop != nullptr && instance.messageLoop->ownsTimer (timerId))
            instance.messageLoop->onTimer();
    },
};

const clap::PluginPosixFdSupport ClapExtensions::posixFdSupport = {
    [] (const clap::Plugin* p, int fd, uint32_t)
    {
        auto& instance = ClapInstance::of (p);
        if (instance.messageLoop != nullptr)
            instance.messageLoop->onFd (fd);
    },
};
