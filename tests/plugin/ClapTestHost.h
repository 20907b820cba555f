#pragma once

// A small CLAP host for the tests: host callbacks that record what the plug-in asked for, event
// lists, streams and a transport. It speaks only the C ABI, so the same code drives the module
// loaded from the build tree and the client linked into a test.

#include "plugin/clap/ClapAbi.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace testhost
{
struct TestHost
{
    TestHost();
    TestHost (const TestHost&) = delete;
    TestHost& operator= (const TestHost&) = delete;

    clap::Host host{};

    // What the plug-in asked of the host.
    std::vector<uint32_t> rescans; // the flags of every params rescan
    int flushRequests = 0;
    int dirtyMarks = 0;
    int callbackRequests = 0;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    std::vector<clap::Id> timers; // registered, not yet unregistered
    std::vector<int> fds;         // registered, not yet unregistered
    uint32_t nextTimerId = 7;

    bool offersTrackInfo = true;
    std::string trackName = "Drums";

    static TestHost& of (const clap::Host* host) { return *static_cast<TestHost*> (host->host_data); }
};

// Events for the plug-in, kept in time order as the host must.
class InputEventList
{
public:
    InputEventList();
    InputEventList (const InputEventList&) = delete;
    InputEventList& operator= (const InputEventList&) = delete;

    template <typename Event>
    void add (const Event& event)
    {
        std::vector<unsigned char> bytes (sizeof (Event));
        std::memcpy (bytes.data(), &event, sizeof (Event));
        events.push_back (std::move (bytes));
    }

    void addParamValue (clap::Id id, double value, uint32_t time = 0,
                        uint16_t space = clap::coreEventSpaceId);
    void addNoteOn (int key, int channel, double velocity, uint32_t time);
    void addMidi (uint8_t status, uint8_t data1, uint8_t data2, uint32_t time);
    void clear() { events.clear(); }

    clap::InputEvents list{};

private:
    std::vector<std::vector<unsigned char>> events;
};

// Events from the plug-in, copied as they come.
class OutputEventList
{
public:
    OutputEventList();
    OutputEventList (const OutputEventList&) = delete;
    OutputEventList& operator= (const OutputEventList&) = delete;

    // Room for every event kind the plug-in sends, so that collecting one never allocates (up to
    // the reserved count): the tests count the allocations of the plug-in's process call.
    struct Event
    {
        clap::EventHeader header;
        std::array<unsigned char, 128> bytes;

        template <typename T>
        T as() const
        {
            static_assert (sizeof (T) <= sizeof (bytes));
            T value{};
            std::memcpy (&value, bytes.data(), std::min<size_t> (sizeof (T), header.size));
            return value;
        }
    };
    static constexpr size_t reservedEvents = 8192;

    std::vector<Event> events;
    clap::OutputEvents list{};
};

// A stream over bytes that reads or writes at most chunkLimit bytes per call, and can fail.
struct ByteStreams
{
    ByteStreams();
    ByteStreams (const ByteStreams&) = delete;
    ByteStreams& operator= (const ByteStreams&) = delete;

    std::vector<unsigned char> bytes;
    size_t readPosition = 0;
    uint64_t chunkLimit = UINT64_MAX;
    bool failReads = false;

    clap::IStream in{};
    clap::OStream out{};
};

// One plug-in instance, created and initialised by the factory, driven as a host drives it.
class Instance
{
public:
    Instance (const clap::PluginFactory& factory, TestHost& host);
    ~Instance();
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    template <typename Extension>
    const Extension* extension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    bool activate (double sampleRate, uint32_t maxFrames); // and starts processing
    void deactivate();

    // One block into the two output channels below.
    clap::ProcessStatus process (uint32_t frames, const clap::EventTransport* transport, InputEventList& in,
                                 OutputEventList& out);

    clap::Id parameterId (const std::string& name) const; // invalidId when there is none
    double parameterValue (clap::Id id) const;
    std::vector<double> allParameterValues() const;
    void setParameters (InputEventList& changes); // through flush
    std::vector<unsigned char> saveState() const;

    const clap::Plugin* plugin = nullptr;
    std::vector<float> left, right;
    int64_t steadyTime = 0;

private:
    bool active = false;
};

// The host's transport at a sample position, playing at a tempo.
clap::EventTransport playingTransport (int64_t samplePosition, double sampleRate, double bpm);
} // namespace testhost
