/*
 * Plays the host's half of the CLAP ABI: it hands the plug-in C tables of callbacks and feeds it
 * events, audio buffers and state streams that live in ordinary vectors. The callbacks capture
 * nothing and find their C++ object through the context or host pointer, so that object has to
 * stay at its address and outlive the plug-in's use of it. Requests that a test wants to look at
 * are recorded in TestHost. Instance takes one plug-in from creation through init, activation and
 * processing, and its destructor goes the same way back.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <cmath>

namespace testhost
{
namespace
{
// Filled by position, so the functions must stay in the order of the struct's fields. Rescans keep
// their flags and flush requests are counted; the clear request in the middle is accepted and
// ignored.
const clap::HostParams hostParams = {
    [] (const clap::Host* h, uint32_t flags) { TestHost::of (h).rescans.push_back (flags); },
    [] (const clap::Host*, clap::Id, uint32_t) {},
    [] (const clap::Host* h) { ++TestHost::of (h).flushRequests; },
};

const clap::HostState hostState = {
    [] (const clap::Host* h) { ++TestHost::of (h).dirtyMarks; },
};

// A resize is recorded and granted, but no window changes here and set_size is not called in
// return. Tests read resizeRequests to see whether the plug-in asked.
const clap::HostGui hostGui = {
    [] (const clap::Host*) {},
    [] (const clap::Host* h, uint32_t width, uint32_t height)
    {
        TestHost::of (h).resizeRequests.emplace_back (width, height);
        return true;
    },
    [] (const clap::Host*) { return true; },
    [] (const clap::Host*) { return true; },
    [] (const clap::Host*, bool) {},
};

// Only keeps the ids; the period is ignored and nothing fires by itself. A test that needs the
// timers calls on_timer for them. Ids count upwards and are not used again after removal.
const clap::HostTimerSupport hostTimers = {
    [] (const clap::Host* h, uint32_t, clap::Id* id)
    {
        auto& host = TestHost::of (h);
        *id = host.nextTimerId++;
        host.timers.push_back (*id);
        return true;
    },
    [] (const clap::Host* h, clap::Id id)
    {
        auto& timers = TestHost::of (h).timers;
        const auto found = std::find (timers.begin(), timers.end(), id);
        // An id that was never given out, or was already removed, is refused.
        if (found == timers.end())
            return false;
        timers.erase (found);
        return true;
    },
};

// A descriptor can be registered once; a second time is refused until it is removed. The event
// flags are ignored.
const clap::HostPosixFdSupport hostFds = {
    [] (const clap::Host* h, int fd, uint32_t)
    {
        auto& fds = TestHost::of (h).fds;
        if (std::find (fds.begin(), fds.end(), fd) != fds.end())
            return false;
        fds.push_back (fd);
        return true;
    },
    [] (const clap::Host*, int, uint32_t) { return true; },
    [] (const clap::Host* h, int fd)
    {
        auto& fds = TestHost::of (h).fds;
        const auto found = std::find (fds.begin(), fds.end(), fd);
        if (found == fds.end())
            return false;
        fds.erase (found);
        return true;
    },
};

const clap::HostTrackInfo hostTrackInfo = {
    [] (const clap::Host* h, clap::TrackInfo* info)
    {
        auto& host = TestHost::of (h);
        // Clears the fields that are not set below and leaves a zero in the last byte of the name,
        // which strncpy does not write when the name fills the room.
        std::memset (info, 0, sizeof (*info));
        info->flags = clap::trackInfoHasTrackName;
        std::strncpy (info->name, host.trackName.c_str(), sizeof (info->name) - 1);
        return true;
    },
};

// Compares the text and not the pointer, as the plug-in has its own copies of the id strings.
const void* hostExtension (const clap::Host* h, const char* id)
{
    // A string must not be built from null, so a null id becomes one that matches no extension.
    const std::string name = id != nullptr ? id : "";
    if (name == clap::extParams)
        return &hostParams;
    if (name == clap::extState)
        return &hostState;
    if (name == clap::extGui)
        return &hostGui;
    if (name == clap::extTimerSupport)
        return &hostTimers;
    if (name == clap::extPosixFdSupport)
        return &hostFds;
    // Depends on the host's setting, so a test can also play a host without track information.
    if (name == clap::extTrackInfo && TestHost::of (h).offersTrackInfo)
        return &hostTrackInfo;
    return nullptr;
}
} // namespace

TestHost::TestHost()
{
    host.clap_version = { clap::versionMajor, clap::versionMinor, clap::versionRevision };
    // The way back from the C struct to this object for the callbacks.
    host.host_data = this;
    host.name = "Corvane test host";
    host.vendor = "Marrowind";
    host.url = "";
    host.version = "1.0.0";
    host.get_extension = hostExtension;
    // Nothing to do for restart and process requests, since the tests activate and process at
    // moments of their own. Callback requests are only counted.
    host.request_restart = [] (const clap::Host*) {};
    host.request_process = [] (const clap::Host*) {};
    host.request_callback = [] (const clap::Host* h) { ++TestHost::of (h).callbackRequests; };
}

InputEventList::InputEventList()
{
    list.ctx = this;
    list.size = [] (const clap::InputEvents* l)
    { return static_cast<uint32_t> (static_cast<InputEventList*> (l->ctx)->events.size()); };
    list.get = [] (const clap::InputEvents* l, uint32_t index) -> const clap::EventHeader*
    {
        auto& events = static_cast<InputEventList*> (l->ctx)->events;
        if (index >= events.size())
            return nullptr;
        // Points into the list's own storage and holds until the event is removed, so the plug-in
        // may read it during the call.
        return reinterpret_cast<const clap::EventHeader*> (events[index].data());
    };
}

void InputEventList::addParamValue (clap::Id id, double value, uint32_t time, uint16_t space)
{
    clap::EventParamValue event{};
    event.header = { sizeof (event), time, space, clap::eventParamValue, 0 };
    event.param_id = id;
    // -1 is CLAP's wildcard: the value is meant for the parameter as a whole and not for one note,
    // port, channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    add (event);
}

void InputEventList::addNoteOn (int key, int channel, double velocity, uint32_t time)
{
    clap::EventNote event{};
    event.header = { sizeof (event), time, clap::coreEventSpaceId, clap::eventNoteOn, 0 };
    event.note_id = -1;
    event.port_index = 0;
    event.channel = static_cast<int16_t> (channel);
    event.key = static_cast<int16_t> (key);
    event.velocity = velocity;
    add (event);
}

void InputEventList::addMidi (uint8_t status, uint8_t data1, uint8_t data2, uint32_t time)
{
    // Three bytes as on a MIDI cable, the channel in the low half of the status: 0x90 is a note-on
    // on channel 1.
    clap::EventMidi event{};
    event.header = { sizeof (event), time, clap::coreEventSpaceId, clap::eventMidi, 0 };
    event.port_index = 0;
    event.data[0] = status;
    event.data[1] = data1;
    event.data[2] = data2;
    add (event);
}

OutputEventList::OutputEventList()
{
    list.ctx = this;
    list.try_push = [] (const clap::OutputEvents* l, const clap::EventHeader* header)
    {
        auto& self = *static_cast<OutputEventList*> (l->ctx);
        // The size comes from the plug-in and decides how much is copied, so it is checked against
        // the fixed room of an Event first. Smaller than a header or larger than that room is
        // refused.
        if (header->size < sizeof (clap::EventHeader) || header->size > sizeof (Event::bytes))
            return false;
        Event event{ *header, {} };
        std::memcpy (event.bytes.data(), header, header->size);
        self.events.push_back (event);
        return true;
    };
    // Pushing within this number does not allocate, which the test that counts allocations during
    // process relies on.
    events.reserve (reservedEvents);
}

ByteStreams::ByteStreams()
{
    in.ctx = this;
    // Follows the CLAP stream rules: -1 is an error, 0 the end, and fewer bytes than asked for are
    // normal. With 100 bytes and a limit of 17, five reads give 17, the sixth gives 15 and the
    // next 0.
    in.read = [] (const clap::IStream* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<ByteStreams*> (s->ctx);
        if (self.failReads)
            return -1;
        const auto count =
            std::min<uint64_t> ({ size, self.chunkLimit, self.bytes.size() - self.readPosition });
        if (count > 0) // an empty stream has no data pointer to copy from
            std::memcpy (buffer, self.bytes.data() + self.readPosition, count);
        self.readPosition += count;
        return static_cast<int64_t> (count);
    };
    out.ctx = this;
    // Appends to the same bytes that the input stream reads. The limit holds here too, so a writer
    // has to go on until its data is gone.
    out.write = [] (const clap::OStream* s, const void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<ByteStreams*> (s->ctx);
        const auto count = std::min (size, self.chunkLimit);
        const auto* bytes = static_cast<const unsigned char*> (buffer);
        self.bytes.insert (self.bytes.end(), bytes, bytes + count);
        return static_cast<int64_t> (count);
    };
}

Instance::Instance (const clap::PluginFactory& factory, TestHost& host)
{
    const auto* descriptor = factory.get_plugin_descriptor (&factory, 0);
    plugin = factory.create_plugin (&factory, &host.host, descriptor->id);
    // A plug-in whose init fails must still be destroyed. The null pointer left behind is what the
    // tests assert on.
    if (plugin != nullptr && !plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

Instance::~Instance()
{
    if (plugin == nullptr)
        return;
    // CLAP allows destroy only for a plug-in that is not active.
    deactivate();
    plugin->destroy (plugin);
}

bool Instance::activate (double sampleRate, uint32_t maxFrames)
{
    // Sets the upper limit for process: more frames than this would run past the end of the
    // buffers.
    left.assign (maxFrames, 0.0f);
    right.assign (maxFrames, 0.0f);
    // Processing starts only if the activation succeeded.
    active = plugin->activate (plugin, sampleRate, 1, maxFrames) && plugin->start_processing (plugin);
    return active;
}

void Instance::deactivate()
{
    // Makes a second call harmless, so a test may deactivate by itself before the destructor does.
    if (!active)
        return;
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    active = false;
}

clap::ProcessStatus Instance::process (uint32_t frames, const clap::EventTransport* transport,
                                       InputEventList& in, OutputEventList& out)
{
    float* channels[] = { left.data(), right.data() };
    clap::AudioBuffer output{};
    output.data32 = channels;
    output.channel_count = 2;

    clap::Process data{};
    // Runs on over all calls, also when a test sets the transport back to the start of the bar.
    data.steady_time = steadyTime;
    data.frames_count = frames;
    data.transport = transport;
    data.audio_outputs = &output;
    data.audio_outputs_count = 1;
    data.in_events = &in.list;
    data.out_events = &out.list;
    steadyTime += frames;
    return plugin->process (plugin, &data);
}

clap::Id Instance::parameterId (const std::string& name) const
{
    const auto* params = extension<clap::PluginParams> (clap::extParams);
    for (uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap::ParamInfo info{};
        if (params->get_info (plugin, i, &info) && name == info.name)
            return info.id;
    }
    return clap::invalidId;
}

double Instance::parameterValue (clap::Id id) const
{
    const auto* params = extension<clap::PluginParams> (clap::extParams);
    // Far outside the ranges used, so an unknown id shows up as a wrong value in the caller's
    // comparison.
    double value = -1.0e9;
    params->get_value (plugin, id, &value);
    return value;
}

// In index order, so the lists of two instances can be compared directly.
std::vector<double> Instance::allParameterValues() const
{
    const auto* params = extension<clap::PluginParams> (clap::extParams);
    std::vector<double> values;
    for (uint32_t i = 0; i < params->count (plugin); ++i)
    {
        clap::ParamInfo info{};
        params->get_info (plugin, i, &info);
        values.push_back (parameterValue (info.id));
    }
    return values;
}

void Instance::setParameters (InputEventList& changes)
{
    // Takes what the plug-in sends back during the flush, which is dropped.
    OutputEventList ignored;
    extension<clap::PluginParams> (clap::extParams)->flush (plugin, &changes.list, &ignored.list);
}

std::vector<unsigned char> Instance::saveState() const
{
    ByteStreams stream;
    // An empty vector stands for a refused save.
    if (!extension<clap::PluginState> (clap::extState)->save (plugin, &stream.out))
        return {};
    return stream.bytes;
}

clap::EventTransport playingTransport (int64_t samplePosition, double sampleRate, double bpm)
{
    clap::EventTransport transport{};
    transport.header = { sizeof (transport), 0, clap::coreEventSpaceId, clap::eventTransport, 0 };
    transport.flags = clap::transportHasTempo | clap::transportHasBeatsTimeline |
                      clap::transportHasTimeSignature | clap::transportIsPlaying;
    // Samples to beats: 24000 samples at 120 BPM and 48 kHz are 24000 * 120 / (60 * 48000) = 1
    // beat.
    const auto beats = static_cast<double> (samplePosition) * bpm / (60.0 * sampleRate);
    // Rounded to the nearest fixed-point step, because cutting off would put a position just below
    // a beat when the division comes out a trace too small.
    transport.song_pos_beats = static_cast<clap::BeatTime> (std::llround (beats * clap::beatTimeFactor));
    transport.tempo = bpm;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;
    return transport;
}
} // namespace testhost
