// Loads the built "Corvane Sequencer.clap" as a CLAP host does, with dlopen (LoadLibrary on Windows)
// and its exported entry, and drives it through the C ABI only: descriptor, extensions, ports,
// parameters, transport, MIDI, state, the editor in the host's window (X11, or Win32 on Windows), and
// several instances. The module path is the first command-line argument; on Linux the GUI test
// needs an X display (the test runs under xvfb-run).

#include "ClapTestHost.h"
#include "LoadedModule.h"
#include "NativeClick.h"
#include "StateBlockCases.h"
#include "support/AllocationTrap.h"
#include "support/PrivateHome.h"
#include "support/SessionText.h"

#if defined(_WIN32)
#include "HostWin32Window.h"
using HostWindow = HostWin32Window;
#else
#include "HostX11Window.h"
using HostWindow = HostX11Window;
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>

using namespace testhost;

namespace
{
// Set once by main before the tests run and read by factory(). It points into the loaded module,
// so it is valid only while that stays loaded.
const clap::PluginEntry* entry = nullptr;

#if defined(_WIN32)
constexpr const char* nativeApi = clap::windowApiWin32;
clap::Window clapWindowOf (const HostWindow& host)
{
    // Starts zeroed and then fills only the handle field that belongs to the api named in it.
    clap::Window window{};
    window.api = nativeApi;
    window.win32 = host.handle();
    return window;
}
std::uintptr_t nativeHandle (const HostWindow& host)
{
    return reinterpret_cast<std::uintptr_t> (host.handle());
}
#else
constexpr const char* nativeApi = clap::windowApiX11;
clap::Window clapWindowOf (const HostWindow& host)
{
    clap::Window window{};
    window.api = nativeApi;
    window.x11 = host.id();
    return window;
}
// Gives the window as a plain integer on both systems, so that the click test needs no platform
// branch of its own.
std::uintptr_t nativeHandle (const HostWindow& host)
{
    return host.id();
}
#endif

constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;
constexpr int64_t samplesPerBar = 96000; // 4 beats at 120 BPM and 48 kHz

// Asks the entry each time rather than keeping a pointer. The fixture below calls it while
// building its members, so entry must be set before any test object is made.
const clap::PluginFactory& factory()
{
    return *static_cast<const clap::PluginFactory*> (entry->get_factory (clap::pluginFactoryId));
}

// The sample counts from the start of the bar, not of the block, and the channel runs from 1 to 16
// rather than from 0 as in the MIDI byte.
struct NoteOn
{
    int64_t sample;
    int channel;
    int note;
    int velocity;
};

// Plays one bar from beat 0 at 120 BPM in 512-frame blocks; returns every note-on the plug-in sent,
// at its sample in the bar, and the peak of the audio output.
std::vector<NoteOn> playOneBar (Instance& instance, float* peak = nullptr)
{
    std::vector<NoteOn> notes;
    float loudest = 0.0f;
    InputEventList in;
    // A bar is 96000 / 512 = 187.5 blocks, so 188 are played and the last one runs 256 samples
    // into the next bar. Notes found there are dropped further down, or the next downbeat would be
    // counted as a fifth kick.
    for (int64_t position = 0; position < samplesPerBar; position += blockSize)
    {
        const auto transport = playingTransport (position, sampleRate, 120.0);
        OutputEventList out;
        EXPECT_EQ (instance.process (blockSize, &transport, in, out), clap::processContinue);

        // Event times are relative to their block, so the order check starts again at 0 for each
        // one. Equal times are allowed.
        uint32_t previousTime = 0;
        for (const auto& event : out.events)
        {
            EXPECT_LT (event.header.time, blockSize);
            EXPECT_GE (event.header.time, previousTime) << "events out of time order";
            previousTime = event.header.time;
            if (event.header.type != clap::eventMidi)
                continue;
            const auto midi = event.as<clap::EventMidi>();
            const auto sample = position + event.header.time;
            // The high half of the status byte is the message and the low half the channel, so
            // 0x91 is a note-on for channel 2. A note-on with velocity 0 means note-off in MIDI
            // and is not counted.
            if ((midi.data[0] & 0xF0) == 0x90 && midi.data[2] > 0 && sample < samplesPerBar)
                notes.push_back ({ sample, (midi.data[0] & 0x0F) + 1, midi.data[1], midi.data[2] });
        }
        for (uint32_t i = 0; i < blockSize; ++i)
        {
            // Checked on its own because a NaN can get lost in the comparisons of std::max and
            // leave the peak looking normal.
            EXPECT_TRUE (std::isfinite (instance.left[i]) && std::isfinite (instance.right[i]));
            loudest = std::max ({ loudest, std::abs (instance.left[i]), std::abs (instance.right[i]) });
        }
    }
    if (peak != nullptr)
        *peak = loudest;
    return notes;
}

std::vector<int64_t> kickSamples (const std::vector<NoteOn>& notes)
{
    std::vector<int64_t> samples;
    for (const auto& note : notes)
        if (note.channel == 1 && note.note == 36)
            samples.push_back (note.sample);
    return samples;
}

bool load (Instance& instance, ByteStreams& stream)
{
    return instance.extension<clap::PluginState> (clap::extState)->load (instance.plugin, &stream.in);
}

// A refused conversion becomes a text that no parameter shows, so the caller's comparison fails
// with a readable message.
std::string text (const Instance& instance, clap::Id id, double value)
{
    char buffer[clap::nameSize] = {};
    if (!instance.extension<clap::PluginParams> (clap::extParams)
             ->value_to_text (instance.plugin, id, value, buffer, sizeof (buffer)))
        return "(none)";
    return buffer;
}

TEST (ClapHost, EntryDeclaresTheAbiAndOneFactory)
{
    EXPECT_EQ (entry->clap_version.major, 1u);
    EXPECT_EQ (entry->clap_version.minor, 2u);
    ASSERT_NE (entry->get_factory (clap::pluginFactoryId), nullptr);
    EXPECT_EQ (entry->get_factory ("clap.preset-discovery-factory/2"), nullptr);
    EXPECT_EQ (entry->get_factory (nullptr), nullptr);
    EXPECT_EQ (factory().get_plugin_count (&factory()), 1u);
    // With one plug-in in the factory, index 1 is the first one out of range and must give null.
    EXPECT_EQ (factory().get_plugin_descriptor (&factory(), 1), nullptr);
}

TEST (ClapHost, DescribesOneInstrumentOfItsMaker)
{
    const auto* descriptor = factory().get_plugin_descriptor (&factory(), 0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_EQ (descriptor->clap_version.major, 1u);
    EXPECT_STREQ (descriptor->id, "com.marrowind.corvane-sequencer");
    EXPECT_STREQ (descriptor->name, "Corvane Sequencer");
    EXPECT_STREQ (descriptor->vendor, "Marrowind");
    EXPECT_STREQ (descriptor->version, "1.0.0");
    ASSERT_NE (descriptor->features, nullptr);
    std::vector<std::string> features;
    // The feature list has no count and ends at a null pointer, as CLAP defines it.
    for (auto* const* feature = descriptor->features; *feature != nullptr; ++feature)
        features.emplace_back (*feature);
    EXPECT_EQ (features, (std::vector<std::string>{ "instrument", "note-effect", "stereo" }));

    TestHost host;
    EXPECT_EQ (factory().create_plugin (&factory(), &host.host, "com.marrowind.other"), nullptr);
    Instance instance (factory(), host);
    ASSERT_NE (instance.plugin, nullptr);
    // Compares the text of the ids and not the pointers, since nothing promises that both
    // descriptors are the same object.
    EXPECT_STREQ (instance.plugin->desc->id, descriptor->id);
}

TEST (ClapHost, OffersEveryExtensionOfTheSystem)
{
    TestHost host;
    // Held by pointer so that the instance can be destroyed in the middle of the test, while the
    // host is still there to be asked what remains registered.
    auto instance = std::make_unique<Instance> (factory(), host);
    ASSERT_NE (instance->plugin, nullptr);
    for (const auto* id :
         { clap::extLatency, clap::extTail, clap::extRender, clap::extState, clap::extTrackInfo,
           clap::extTrackInfoDraft, clap::extAudioPorts, clap::extParams, clap::extNotePorts,
           clap::extNoteName, clap::extTimerSupport, clap::extPosixFdSupport, clap::extGui })
        EXPECT_NE (instance->extension<void> (id), nullptr) << id;
    // Includes a name that only resembles a known one: "clap.latency.draft" must not be taken for
    // the latency extension, so a comparison of the beginnings would fail here.
    for (const auto* id : { "clap.audio-ports-config", "clap.voice-info", "clap.latency.draft", "" })
        EXPECT_EQ (instance->extension<void> (id), nullptr) << id;

#if defined(_WIN32)
    // JUCE's messages go through the host's own Windows message loop: nothing is registered.
    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (host.fds.empty());
#else
    // The host's loop drives JUCE's: a timer and JUCE's descriptors are registered from init to
    // destroy.
    EXPECT_EQ (host.timers.size(), 1u);
    EXPECT_FALSE (host.fds.empty());
#endif
    instance.reset();
    EXPECT_TRUE (host.timers.empty());
    EXPECT_TRUE (host.fds.empty());
}

TEST (ClapHost, HasAStereoOutputAndMidiInAndOut)
{
    TestHost host;
    Instance instance (factory(), host);
    const auto* audio = instance.extension<clap::PluginAudioPorts> (clap::extAudioPorts);
    EXPECT_EQ (audio->count (instance.plugin, true), 0u);
    ASSERT_EQ (audio->count (instance.plugin, false), 1u);
    clap::AudioPortInfo output{};
    ASSERT_TRUE (audio->get (instance.plugin, 0, false, &output));
    EXPECT_STREQ (output.name, "Output");
    EXPECT_EQ (output.channel_count, 2u);
    EXPECT_STREQ (output.port_type, clap::portStereo);
    EXPECT_EQ (output.flags & clap::audioPortIsMain, clap::audioPortIsMain);
    // There is no audio input, so the output has no port it could share its buffer with.
    EXPECT_EQ (output.in_place_pair, clap::invalidId);
    EXPECT_FALSE (audio->get (instance.plugin, 0, true, &output));

    const auto* notes = instance.extension<clap::PluginNotePorts> (clap::extNotePorts);
    ASSERT_EQ (notes->count (instance.plugin, true), 1u);
    ASSERT_EQ (notes->count (instance.plugin, false), 1u);
    clap::NotePortInfo input{}, midiOut{};
    ASSERT_TRUE (notes->get (instance.plugin, 0, true, &input));
    ASSERT_TRUE (notes->get (instance.plugin, 0, false, &midiOut));
    EXPECT_EQ (input.supported_dialects, clap::noteDialectClap | clap::noteDialectMidi);
    EXPECT_EQ (midiOut.supported_dialects, clap::noteDialectMidi);
    EXPECT_EQ (midiOut.preferred_dialect, clap::noteDialectMidi);

    // The notes that select the stored scenes carry their names.
    const auto* names = instance.extension<clap::PluginNoteName> (clap::extNoteName);
    ASSERT_EQ (names->count (instance.plugin), 8u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        clap::NoteName name{};
        ASSERT_TRUE (names->get (instance.plugin, i, &name));
        // Scene 1 is key 24 and scene 8 is key 31. The test that switches scenes by MIDI relies on
        // this mapping: its note 26 is scene 3.
        EXPECT_EQ (name.key, 24 + static_cast<int> (i));
        EXPECT_EQ (std::string (name.name), "Scene " + std::to_string (i + 1));
    }
}

TEST (ClapHost, ShowsTheParametersByNameRangeAndDefault)
{
    TestHost host;
    Instance instance (factory(), host);
    const auto* params = instance.extension<clap::PluginParams> (clap::extParams);
    // Ten global parameters, sixteen mutes and sixteen levels. The index order is checked too,
    // because the names below are compared position by position.
    ASSERT_EQ (params->count (instance.plugin), 42u);

    std::vector<std::string> expected{ "Swing",     "Swing Style", "Root",         "Scale",
                                       "Transpose", "Tempo",       "Sound Volume", "Built-in Sounds",
                                       "Host Sync", "MIDI Keys" };
    for (int n = 1; n <= 16; ++n)
        expected.push_back ("Mute " + std::to_string (n));
    for (int n = 1; n <= 16; ++n)
        expected.push_back ("Level " + std::to_string (n));

    struct Range
    {
        double min, max, defaultValue;
        bool stepped, isEnum;
    };
    // In the order of the first ten names. Transpose is stepped without being an enum: it moves in
    // whole numbers but is shown as a number, not as a name from a list.
    const std::vector<Range> globals{ { 0, 100, 0, false, false },  { 0, 3, 0, true, true },
                                      { 0, 11, 0, true, true },     { 0, 13, 2, true, true },
                                      { -24, 24, 0, true, false },  { 40, 240, 124, false, false },
                                      { 0, 100, 70, false, false }, { 0, 1, 1, true, true },
                                      { 0, 1, 1, true, true },      { 0, 2, 1, true, true } };

    std::set<clap::Id> ids;
    for (uint32_t i = 0; i < 42; ++i)
    {
        clap::ParamInfo info{};
        ASSERT_TRUE (params->get_info (instance.plugin, i, &info));
        EXPECT_EQ (info.name, expected[i]);
        ids.insert (info.id);
        EXPECT_NE (info.id, clap::invalidId);
        EXPECT_NE (info.flags & clap::paramIsAutomatable, 0u);

        // Indices 0 to 9 are the globals, 10 to 25 the mutes and 26 to 41 the levels. Index 26 is
        // therefore Level 1, with a range of 0 to 100 and a default of 100.
        const auto range = i < 10   ? globals[i]
                           : i < 26 ? Range{ 0, 1, 0, true, true }
                                    : Range{ 0, 100, 100, false, false };
        EXPECT_EQ (info.min_value, range.min) << info.name;
        EXPECT_EQ (info.max_value, range.max) << info.name;
        EXPECT_NEAR (info.default_value, range.defaultValue, 1.0e-4) << info.name;
        EXPECT_EQ ((info.flags & clap::paramIsStepped) != 0, range.stepped) << info.name;
        EXPECT_EQ ((info.flags & clap::paramIsEnum) != 0, range.isEnum) << info.name;

        // A fresh instance holds its defaults.
        EXPECT_EQ (instance.parameterValue (info.id), info.default_value) << info.name;
    }
    // A set drops duplicates, so 42 entries mean that no two parameters share an id.
    EXPECT_EQ (ids.size(), 42u);
    clap::ParamInfo info{};
    EXPECT_FALSE (params->get_info (instance.plugin, 42, &info));

    // The ids are hashes of the parameter IDs: a project saved today finds its lanes forever.
    EXPECT_EQ (instance.parameterId ("Tempo"), 0x13aeb578u);
}

TEST (ClapHost, ConvertsValuesToTextAndBackAsJuceShowsThem)
{
    TestHost host;
    Instance instance (factory(), host);
    const auto* params = instance.extension<clap::PluginParams> (clap::extParams);

    struct Case
    {
        const char* name;
        double value;
        const char* text;
    };
    for (const auto& c : { Case{ "Tempo", 124.0, "124.0" }, Case{ "Sound Volume", 70.0, "70%" },
                           Case{ "Scale", 2.0, "Minor" }, Case{ "Swing Style", 3.0, "Push" },
                           Case{ "Transpose", -7.0, "-7" }, Case{ "MIDI Keys", 2.0, "Keys play tracks" },
                           Case{ "Level 16", 55.0, "55%" }, Case{ "Root", 11.0, "B" } })
    {
        const auto id = instance.parameterId (c.name);
        EXPECT_EQ (text (instance, id, c.value), c.text) << c.name;
        // A value that none of the cases expects, so a conversion that reports success without
        // writing its result is noticed.
        double value = -1.0;
        ASSERT_TRUE (params->text_to_value (instance.plugin, id, c.text, &value)) << c.name;
        EXPECT_NEAR (value, c.value, 1.0e-4) << c.name;
    }

    // Every parameter across its range: text, value, text again gives the same text and value.
    for (uint32_t i = 0; i < params->count (instance.plugin); ++i)
    {
        clap::ParamInfo info{};
        params->get_info (instance.plugin, i, &info);
        for (int step = 0; step <= 10; ++step)
        {
            // Eleven points from the minimum to the maximum. For stepped parameters many fall
            // between two steps: Scale runs from 0 to 13, so its second point is 1.3. That is why
            // the texts and the converted values are compared with each other, and never with this
            // start value.
            const auto start = info.min_value + (info.max_value - info.min_value) * step / 10.0;
            const auto first = text (instance, info.id, start);
            double value = 0.0, again = 0.0;
            ASSERT_TRUE (params->text_to_value (instance.plugin, info.id, first.c_str(), &value)) << first;
            const auto second = text (instance, info.id, value);
            EXPECT_EQ (second, first) << info.name;
            ASSERT_TRUE (params->text_to_value (instance.plugin, info.id, second.c_str(), &again));
            // Exact on purpose: once a value has come from a text, another trip through text must
            // not move it at all.
            EXPECT_EQ (again, value) << info.name;
        }
    }

    // Room for three characters and the closing zero. A name that is too long must still count as
    // a success and come out shortened.
    char tiny[4] = {};
    EXPECT_TRUE (
        params->value_to_text (instance.plugin, instance.parameterId ("Scale"), 8.0, tiny, sizeof (tiny)));
    EXPECT_EQ (std::string (tiny).size(), 3u); // cut to the buffer, terminated
    EXPECT_FALSE (params->value_to_text (instance.plugin, 12345u, 1.0, tiny, sizeof (tiny)));
}

TEST (ClapHost, ReportsNoLatencyItsTailAndTakesBothRenderModes)
{
    TestHost host;
    Instance instance (factory(), host);
    // Activated first, because the tail is reported in samples and so depends on the sample rate:
    // 2 seconds at 48 kHz are 96000.
    ASSERT_TRUE (instance.activate (sampleRate, blockSize));
    EXPECT_EQ (instance.extension<clap::PluginLatency> (clap::extLatency)->get (instance.plugin), 0u);
    EXPECT_EQ (instance.extension<clap::PluginTail> (clap::extTail)->get (instance.plugin), 96000u); // 2 s

    const auto* render = instance.extension<clap::PluginRender> (clap::extRender);
    EXPECT_FALSE (render->has_hard_realtime_requirement (instance.plugin));
    EXPECT_TRUE (render->set (instance.plugin, clap::renderOffline));
    EXPECT_TRUE (render->set (instance.plugin, clap::renderRealtime));
    // A number that is no render mode must be refused, not treated as one of the two.
    EXPECT_FALSE (render->set (instance.plugin, 7));
}

TEST (ClapHost, PlaysTheStarterPatternAsMidiOnTheHostTransport)
{
    TestHost host;
    Instance instance (factory(), host);
    ASSERT_TRUE (instance.activate (sampleRate, blockSize));

    float peak = 0.0f;
    const auto notes = playOneBar (instance, &peak);

    // The same hits the VST3 host sees: the kick on every beat, 29 note-ons in the bar, 5 of them
    // the bass line on channel 2.
    EXPECT_EQ (kickSamples (notes), (std::vector<int64_t>{ 0, 24000, 48000, 72000 }));
    // Every kick of the bar has the same velocity. The loop says nothing if there is no kick at
    // all; the check of the kick positions above covers that.
    for (const auto& note : notes)
    {
        if (note.channel == 1 && note.note == 36)
        {
            EXPECT_EQ (note.velocity, 118);
        }
    }
    EXPECT_EQ (notes.size(), 29u);
    EXPECT_EQ (std::count_if (notes.begin(), notes.end(), [] (const NoteOn& n) { return n.channel == 2; }),
               5);

    // The built-in sounds are on by default: the hits are heard.
    EXPECT_GT (peak, 0.01f);
}

TEST (ClapHost, ProcessesWithoutAllocatingOnceRunning)
{
    TestHost host;
    Instance instance (factory(), host);
    ASSERT_TRUE (instance.activate (sampleRate, blockSize));

    InputEventList in;
    const auto swing = instance.parameterId ("Swing");
    // Declared outside the loop and emptied after each block, so the same list serves the whole
    // run.
    OutputEventList out;
    for (int64_t position = 0; position < samplesPerBar; position += blockSize)
    {
        const auto transport = playingTransport (position, sampleRate, 120.0);
        in.clear();
        // The value differs from one block to the next (0, 12, 24 and so on), so the parameter
        // path has real work to do in each. The three events are added in ascending time, 3, 10
        // and 20, as CLAP requires of an input list.
        in.addParamValue (swing, static_cast<double> (position % 50), 3);
        in.addNoteOn (60, 0, 0.8, 10);
        in.addMidi (0x90, 62, 100, 20);

        // The first four blocks, at positions 0 to 1536, may still allocate. From sample 2048 on
        // nothing may.
        const auto warmUp = position < 4 * blockSize;
        // Set up after the input list is filled, so that what the test itself allocates for its
        // events comes before it.
        AllocationTrap trap;
        instance.process (blockSize, &transport, in, out);
        if (!warmUp)
        {
            EXPECT_EQ (trap.count(), 0) << "at sample " << position;
        }
        out.events.clear();
    }
}

// What the community's validator tries: rates and block sizes far from the usual, blocks of any
// length, notes and MIDI at random, and transports that make no sense (no tempo, a tempo of zero,
// below zero or not a number, positions far before the start).
TEST (ClapHost, SurvivesFarRatesBlockSizesAndTransports)
{
    // A fixed seed, so a failing run can be repeated with the same build. Some calls below draw
    // twice within one argument list, where C++ leaves the order open, so another compiler may
    // pair the numbers differently.
    std::mt19937 random (2027);
    const double tempos[] = { 120.0, 0.0, -60.0, std::nan (""), 1.0e9, 33.3 };
    for (const double rate : { 1234.5678, 8000.0, 44100.0, 192000.0, 768000.0 })
        for (const uint32_t maxBlock : { 1u, 17u, 2027u, 16384u })
        {
            TestHost host;
            Instance instance (factory(), host);
            ASSERT_TRUE (instance.activate (rate, maxBlock)) << rate << " Hz, " << maxBlock;
            int64_t position = 0;
            for (int block = 0; block < 12; ++block)
            {
                // Between 1 and maxBlock frames. With a maximum of 1 the remainder is 0 and the
                // block has exactly one frame, so it is never empty.
                const auto frames = 1 + static_cast<uint32_t> (random() % maxBlock);
                auto transport = playingTransport (position, rate, 120.0);
                // Blocks 2, 5, 8 and 11 get the senseless transport. Block 11 is also one of those
                // that pass no transport at all (3, 7 and 11), so three of the four reach the
                // plug-in.
                if (block % 3 == 2)
                {
                    transport.flags = static_cast<uint32_t> (random());
                    transport.tempo = tempos[random() % std::size (tempos)];
                    // The generator gives at most 32 bits and the factor adds 24, so the product
                    // stays below 2^56 and cannot overflow. CLAP counts 2^31 units to a beat, so
                    // this reaches about 33 million beats before the start.
                    transport.song_pos_beats = -static_cast<int64_t> (random()) * (int64_t (1) << 24);
                }
                InputEventList in;
                in.addNoteOn (static_cast<int> (random() % 128), static_cast<int> (random() % 16), 0.7, 0);
                // Keys 24 to 31 are the ones that select scenes, so scenes are asked for at random
                // as well. The time is the last valid frame; in a block of one frame that is 0,
                // still not before the note added above.
                in.addMidi (static_cast<uint8_t> (0x90 | random() % 16), 24 + random() % 8, 100, frames - 1);
                OutputEventList out;
                EXPECT_EQ (instance.process (frames, block % 4 == 3 ? nullptr : &transport, in, out),
                           clap::processContinue);

                uint32_t previousTime = 0;
                for (const auto& event : out.events)
                {
                    EXPECT_LT (event.header.time, frames);
                    EXPECT_GE (event.header.time, previousTime);
                    previousTime = event.header.time;
                }
                for (uint32_t i = 0; i < frames; ++i)
                {
                    // An assertion and not an expectation: the first bad sample ends the test
                    // instead of printing a failure for each frame that follows.
                    ASSERT_TRUE (std::isfinite (instance.left[i]) && std::isfinite (instance.right[i]))
                        << rate << " Hz, block of " << frames;
                }
                position += frames;
            }
        }
}

TEST (ClapHost, AParameterEventReachesTheProcessorAtItsBlock)
{
    TestHost host;
    Instance instance (factory(), host);
    ASSERT_TRUE (instance.activate (sampleRate, blockSize));
    const auto mute1 = instance.parameterId ("Mute 1");

    // Another event space's value events are not ours.
    InputEventList foreign;
    // The last argument is the event space and 77 is not CLAP's core space, in which the type
    // number would mean a parameter value. Only the space id tells this event from a real one.
    foreign.addParamValue (mute1, 1.0, 0, 77);
    OutputEventList out;
    instance.process (blockSize, nullptr, foreign, out);
    EXPECT_EQ (instance.parameterValue (mute1), 0.0);

    InputEventList in;
    // Placed at frame 100, inside the block. The value is read after the block has been processed,
    // by which time it must have arrived.
    in.addParamValue (mute1, 1.0, 100);
    instance.process (blockSize, nullptr, in, out);
    EXPECT_EQ (instance.parameterValue (mute1), 1.0);
    // Nothing the host set comes back to it.
    EXPECT_TRUE (std::none_of (out.events.begin(), out.events.end(),
                               [] (const auto& e) { return e.header.type == clap::eventParamValue; }));

    const auto notes = playOneBar (instance);
    EXPECT_TRUE (kickSamples (notes).empty());
    // The full bar has 29 note-ons, and muting track 1 takes away its 4 kicks and nothing else.
    EXPECT_EQ (notes.size(), 25u);
}

TEST (ClapHost, FlushSetsParametersWhileInactive)
{
    TestHost host;
    Instance instance (factory(), host);
    InputEventList changes;
    // Tempo holds one decimal, so 96.54 comes back as 96.5.
    changes.addParamValue (instance.parameterId ("Tempo"), 96.54);
    changes.addParamValue (instance.parameterId ("Scale"), 13.0);
    changes.addParamValue (instance.parameterId ("Transpose"), 99.0); // clamped to its range
    // The instance was never activated, so there is no block for these changes to travel in.
    instance.setParameters (changes);
    EXPECT_NEAR (instance.parameterValue (instance.parameterId ("Tempo")), 96.5, 1.0e-4);
    EXPECT_EQ (instance.parameterValue (instance.parameterId ("Scale")), 13.0);
    EXPECT_EQ (instance.parameterValue (instance.parameterId ("Transpose")), 24.0);
}

// Starts each test with a state that differs from the defaults in a switch, a tempo and a level.
// If a load did nothing, comparing the parameters with the original would show it.
class ClapState : public ::testing::Test
{
protected:
    // An instance whose parameters differ from the defaults.
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test runs on a null
        // plug-in or a half-built state.
        ASSERT_NE (original.plugin, nullptr);
        InputEventList changes;
        changes.addParamValue (original.parameterId ("Mute 1"), 1.0);
        changes.addParamValue (original.parameterId ("Tempo"), 96.5);
        changes.addParamValue (original.parameterId ("Level 7"), 33.0);
        original.setParameters (changes);
        saved = original.saveState();
        ASSERT_GT (saved.size(), 100000u);
    }

    // Declared before the instance, which takes it in its initialiser and must be destroyed before
    // it.
    TestHost host;
    Instance original{ factory(), host };
    std::vector<unsigned char> saved;
};

TEST_F (ClapState, SavesExactlyTheProcessorsStateBlock)
{
    // JUCE's binary XML: "VC2!", the text length, the text, a zero byte; nothing after it.
    ASSERT_GE (saved.size(), 9u);
    EXPECT_EQ (std::string (saved.begin(), saved.begin() + 4), "VC2!");
    // Little-endian, whatever the machine. The top byte is made unsigned before the shift, because
    // a byte of 128 or more moved up by 24 would not fit a signed int.
    const uint32_t length =
        saved[4] | saved[5] << 8 | saved[6] << 16 | static_cast<uint32_t> (saved[7]) << 24;
    // The nine bytes outside the text are four of magic, four of length and the closing zero.
    EXPECT_EQ (length + 9u, saved.size());
    EXPECT_EQ (saved.back(), 0);
    EXPECT_NE (std::string (saved.begin(), saved.end()).find ("<STEPWRIGHT"), std::string::npos);
}

TEST_F (ClapState, RestoresEverythingInAFreshInstanceAndAsksForARescan)
{
    // One character of the session's text changed: if the reloaded instance saves the same bytes,
    // the session went in and came out byte for byte.
    auto modified = saved;
    const std::string asText (modified.begin(), modified.end());
    const auto sessionText = asText.find ("session=\"75184.");
    ASSERT_NE (sessionText, std::string::npos);
    // Far inside the session's text, so that a load which kept only the beginning would lose the
    // change.
    auto& character = modified[sessionText + 40000];
    // Changes the byte whatever it was: an A becomes B, anything else becomes A. The length stays
    // the same, so the header needs no correction.
    character = character == 'A' ? 'B' : 'A';

    TestHost otherHost;
    Instance restored (factory(), otherHost);
    ByteStreams stream;
    stream.bytes = modified;
    stream.chunkLimit = 17; // a host that hands the state over in small pieces
    ASSERT_TRUE (load (restored, stream));

    EXPECT_EQ (restored.allParameterValues(), original.allParameterValues());
    // Exactly one rescan, and for the values only: a load changes no names, ranges or ids.
    EXPECT_EQ (otherHost.rescans, (std::vector<uint32_t>{ clap::paramRescanValues }));
    EXPECT_EQ (otherHost.flushRequests, 0); // the loaded values are not sent back as changes
    // Compared with the altered bytes and not with the saved ones. An instance that ignored the
    // loaded session would not have the changed character.
    EXPECT_EQ (restored.saveState(), modified);

    // The restored mute reaches the processor.
    ASSERT_TRUE (restored.activate (sampleRate, blockSize));
    // The state was loaded before activation, so the mute must also survive the preparation for
    // playing.
    const auto notes = playOneBar (restored);
    EXPECT_TRUE (kickSamples (notes).empty());
}

TEST_F (ClapState, SavingALoadedStateGivesTheSameBytes)
{
    TestHost otherHost;
    Instance restored (factory(), otherHost);
    ByteStreams stream;
    stream.bytes = saved;
    ASSERT_TRUE (load (restored, stream));
    EXPECT_EQ (restored.saveState(), saved);
}

TEST_F (ClapState, RefusesWhatIsNotAWholeStateAndChangesNothing)
{
    std::mt19937 random (14);
    // The lambda refers to the one generator, so each call continues the sequence and the blocks
    // differ from each other.
    const auto randomBytes = [&random] (size_t count)
    {
        std::vector<unsigned char> bytes (count);
        for (auto& byte : bytes)
            byte = static_cast<unsigned char> (random());
        return bytes;
    };
    // Overwrites the first four bytes and keeps the size, so the block gets past a check of the
    // magic alone and has to be refused for its length or its text. It needs at least four bytes.
    const auto withHeader = [] (std::vector<unsigned char> bytes)
    {
        const unsigned char header[] = { 'V', 'C', '2', '!' };
        std::copy (std::begin (header), std::end (header), bytes.begin());
        return bytes;
    };

    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool failReads = false;
    };
    auto grown = saved;
    // Puts two mebibytes of spaces before the closing zero, which therefore stays the last byte.
    grown.insert (grown.end() - 1, 2u << 20, ' ');
    const auto length = static_cast<uint32_t> (grown.size() - 9);
    // Writes the new text length back, lowest byte first; a length of 0x00200000 would become 00
    // 00 20 00. The block then agrees with its own header, so a wrong length cannot be the reason
    // for its refusal.
    for (int i = 0; i < 4; ++i)
        grown[4 + static_cast<size_t> (i)] = static_cast<unsigned char> (length >> (8 * i));

    const std::vector<Case> cases{
        { "empty", {} },
        { "the header alone", std::vector<unsigned char> (saved.begin(), saved.begin() + 8) },
        { "truncated to half", std::vector<unsigned char> (saved.begin(), saved.begin() + saved.size() / 2) },
        { "random", randomBytes (100000) },
        { "random behind the magic", withHeader (randomBytes (100000)) },
        { "a megabyte of random", randomBytes (1u << 20) },
        { "larger than any state", grown },
        { "a stream that fails", saved, true },
        { "a whole block whose text is no document",
          []
          {
              // Eighteen characters, so the length fits in the lowest of its four bytes. Header
              // and terminator are right, and only reading the text can tell that this is no
              // state.
              const std::string text = "no document at all";
              std::vector<unsigned char> bytes{ 'V', 'C', '2', '!', static_cast<unsigned char> (text.size()),
                                                0,   0,   0 };
              bytes.insert (bytes.end(), text.begin(), text.end());
              bytes.push_back (0);
              return bytes;
          }() },
    };

    TestHost otherHost;
    Instance target (factory(), otherHost);
    ByteStreams first;
    first.bytes = saved;
    // The target first takes a good state, so that it has something other than defaults to lose. A
    // refused load that reset the instance would otherwise go unnoticed.
    ASSERT_TRUE (load (target, first));
    // Forgets the rescan of the good load, so the list must still be empty after all the refusals.
    otherHost.rescans.clear();
    const auto before = target.saveState();

    for (const auto& c : cases)
    {
        ByteStreams stream;
        stream.bytes = c.bytes;
        stream.failReads = c.failReads;
        EXPECT_FALSE (load (target, stream)) << c.what;
        // Compared after each case and not once at the end, so the message names the block that
        // did the damage.
        EXPECT_EQ (target.saveState(), before) << c.what;
    }
    EXPECT_TRUE (otherHost.rescans.empty());
    EXPECT_EQ (target.allParameterValues(), original.allParameterValues());
}

// The blocks of the shared table, each into a fresh instance: the CLAP takes exactly what the
// processor's load rule takes (the VST3 host test hands it the same table), and a refused block
// changes nothing.
TEST_F (ClapState, TakesExactlyTheBlocksTheProcessorTakes)
{
    // One character of the session's text changed, so that a restored session shows in the bytes.
    auto source = saved;
    const auto sessionText = std::string (source.begin(), source.end()).find ("session=\"75184.");
    ASSERT_NE (sessionText, std::string::npos);
    source[sessionText + 40000] = source[sessionText + 40000] == 'A' ? 'B' : 'A';

    for (const auto& c : stateblocks::cases (source))
    {
        // Checks the table itself. A case that lost its bytes would be refused as an empty block
        // and could pass for the wrong reason, so only the case named "empty" may have none.
        ASSERT_FALSE (c.bytes.empty() && std::string (c.what) != "empty") << c.what;
        TestHost otherHost;
        // A new instance for each block. A state taken in one case must not make the next one look
        // as if it had been taken too.
        Instance target (factory(), otherHost);
        const auto before = target.saveState();

        ByteStreams stream;
        stream.bytes = c.bytes;
        stream.chunkLimit = 4000;
        EXPECT_EQ (load (target, stream), c.taken) << c.what;
        // A taken block must come back byte for byte, changed character included. After a refused
        // one the instance must save what it saved before.
        EXPECT_EQ (target.saveState(), c.taken ? source : before) << c.what;
        EXPECT_EQ (otherHost.rescans.size(), c.taken ? 1u : 0u) << c.what;
        // Parameters are compared only for taken blocks. After a refusal the target still has its
        // defaults, which differ from the original's values.
        if (c.taken)
        {
            EXPECT_EQ (target.allParameterValues(), original.allParameterValues()) << c.what;
        }
    }
}

TEST (ClapHost, TwoInstancesLiveSideBySideAndGoInEitherOrder)
{
    // Both orders are tried, because the instances share one module: whichever goes first must not
    // take down anything that the other still uses.
    for (const bool firstGoesFirst : { true, false })
    {
        TestHost host;
        auto first = std::make_unique<Instance> (factory(), host);
        auto second = std::make_unique<Instance> (factory(), host);
        ASSERT_NE (first->plugin, nullptr);
        ASSERT_NE (second->plugin, nullptr);
        ASSERT_TRUE (first->activate (sampleRate, blockSize));
        ASSERT_TRUE (second->activate (sampleRate, blockSize));

        InputEventList mute;
        mute.addParamValue (second->parameterId ("Mute 1"), 1.0);
        OutputEventList out;
        // Without a transport this block plays no bar and serves only to bring the mute to the
        // second instance.
        second->process (blockSize, nullptr, mute, out);

        // The first still has its four kicks while the second has none, which shows that parameter
        // values are not shared between instances.
        EXPECT_EQ (kickSamples (playOneBar (*first)).size(), 4u);
        EXPECT_TRUE (kickSamples (playOneBar (*second)).empty());

        if (firstGoesFirst)
            first.reset();
        else
            second.reset();
        // Whichever of the two was not reset. It has already played and now starts again at beat
        // 0, so this also plays the pattern after a jump back.
        auto& survivor = first != nullptr ? *first : *second;
        EXPECT_FALSE (playOneBar (survivor).empty());
    }
    // and after both are gone, a new one starts as the first did
    TestHost host;
    Instance again (factory(), host);
    ASSERT_TRUE (again.activate (sampleRate, blockSize));
    EXPECT_EQ (kickSamples (playOneBar (again)).size(), 4u);
}

// Runs the host's side of the loop a while: its timers and ready descriptors.
void pumpHostLoop (Instance& instance, TestHost& host, const HostWindow& window)
{
    const auto* timers = instance.extension<clap::PluginTimerSupport> (clap::extTimerSupport);
    const auto* fds = instance.extension<clap::PluginPosixFdSupport> (clap::extPosixFdSupport);
    for (int pass = 0; pass < 20; ++pass)
    {
        for (const auto id : host.timers)
            timers->on_timer (instance.plugin, id);
        // Walks a copy, since a callback may register or remove descriptors while the loop is
        // running. Each one is reported as readable without asking the system first, so the
        // plug-in must cope with finding nothing to read.
        for (const auto fd : std::vector<int> (host.fds))
            fds->on_fd (instance.plugin, fd, clap::posixFdRead);
        window.sync();
    }
}

TEST (ClapHost, EmbedsTheEditorInTheHostsWindow)
{
    // Opened before the instance and so closed after it: the editor's window never outlives the
    // parent it sits in.
    const auto parent = HostWindow::open (1400, 900);
    ASSERT_NE (parent, nullptr) << "no host window (on Linux: no X display, run under xvfb-run)";

    TestHost host;
    Instance instance (factory(), host);
    const auto* gui = instance.extension<clap::PluginGui> (clap::extGui);
    ASSERT_NE (gui, nullptr);

    EXPECT_TRUE (gui->is_api_supported (instance.plugin, nativeApi, false));
    EXPECT_FALSE (gui->is_api_supported (instance.plugin, nativeApi, true));
    EXPECT_FALSE (gui->is_api_supported (instance.plugin, "cocoa", false));
    const char* api = nullptr;
    // Starts as true, so the check below passes only if the plug-in writes its answer.
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (instance.plugin, &api, &floating));
    EXPECT_STREQ (api, nativeApi);
    EXPECT_FALSE (floating);

    ASSERT_TRUE (gui->create (instance.plugin, nativeApi, false));
    EXPECT_FALSE (gui->create (instance.plugin, nativeApi, false)); // one editor at a time
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (instance.plugin, &width, &height));
    EXPECT_GT (width, 0u);
    EXPECT_GT (height, 0u);

    const auto window = clapWindowOf (*parent);
    // The order matters to a host: create, ask for the size, set the parent, then show. The loop
    // is turned afterwards because the windowing system may need messages handled before the child
    // window is there.
    ASSERT_TRUE (gui->set_parent (instance.plugin, &window));
    ASSERT_TRUE (gui->show (instance.plugin));
    pumpHostLoop (instance, host, *parent);
    EXPECT_TRUE (parent->hasChildWindow());

    // Resizing honours what the editor allows: an adjusted size is accepted as it is.
    clap::GuiResizeHints hints{};
    ASSERT_TRUE (gui->get_resize_hints (instance.plugin, &hints));
    // Deliberately off the ratio. From 1280 x 760 this asks for 1440 x 850, while at that ratio a
    // width of 1440 needs a height of 855, so the editor has something to adjust.
    uint32_t newWidth = width + 160, newHeight = height + 90;
    ASSERT_TRUE (gui->adjust_size (instance.plugin, &newWidth, &newHeight));
    uint32_t readjustedWidth = newWidth, readjustedHeight = newHeight;
    ASSERT_TRUE (gui->adjust_size (instance.plugin, &readjustedWidth, &readjustedHeight));
    EXPECT_EQ (readjustedWidth, newWidth);
    EXPECT_EQ (readjustedHeight, newHeight);
    if (hints.preserve_aspect_ratio)
    {
        // The tolerance leaves room for rounding to whole pixels.
        EXPECT_NEAR (static_cast<double> (newWidth) / newHeight,
                     static_cast<double> (hints.aspect_ratio_width) / hints.aspect_ratio_height, 0.01);
    }
    EXPECT_EQ (gui->can_resize (instance.plugin),
               hints.can_resize_horizontally || hints.can_resize_vertically);
    EXPECT_TRUE (gui->set_size (instance.plugin, newWidth, newHeight));
    // Turned before the size is read again, so a late message that puts the old size back would be
    // seen.
    pumpHostLoop (instance, host, *parent);
    ASSERT_TRUE (gui->get_size (instance.plugin, &width, &height));
    EXPECT_EQ (width, newWidth);
    EXPECT_EQ (height, newHeight);
    EXPECT_TRUE (host.resizeRequests.empty()); // the host's own resize is not asked back of it

    EXPECT_TRUE (gui->hide (instance.plugin));
    // The loop keeps turning after hide and again after destroy, so messages still waiting for the
    // editor are delivered while it is hidden and once it is gone.
    pumpHostLoop (instance, host, *parent);
    gui->destroy (instance.plugin);
    pumpHostLoop (instance, host, *parent);
    // With the editor destroyed there is no size to report, and the call has to say so.
    EXPECT_FALSE (gui->get_size (instance.plugin, &width, &height));

    // and once more, after the first editor is gone
    ASSERT_TRUE (gui->create (instance.plugin, nativeApi, false));
    // Uses the same parent window again, so the first editor must have let go of it completely.
    ASSERT_TRUE (gui->set_parent (instance.plugin, &window));
    ASSERT_TRUE (gui->show (instance.plugin));
    pumpHostLoop (instance, host, *parent);
    gui->destroy (instance.plugin);
}

//==============================================================================================
// The host learns that the pattern changed: clap_host_state.mark_dirty, from the main thread.

// One turn of the host's main loop: the plug-in's timers (on Windows, JUCE's own message window
// runs them from the host's message loop), and the window, when there is one, kept in sync.
void turnHostLoop (Instance& instance, TestHost& host, const HostWindow* window)
{
    // Unlike pumpHostLoop, this leaves the descriptors alone. What the tests below wait for must
    // therefore arrive through the plug-in's timer, or on Windows through the message loop.
    const auto* timers = instance.extension<clap::PluginTimerSupport> (clap::extTimerSupport);
    for (const auto id : host.timers)
        timers->on_timer (instance.plugin, id);
#if defined(_WIN32)
    runHostMessageLoop();
#endif
    if (window != nullptr)
        window->sync();
}

// Turns the host's loop until the host has `count` dirty marks; bounded, not timed.
int waitForDirtyMarks (Instance& instance, TestHost& host, int count, const HostWindow* window = nullptr)
{
    // Up to 500 passes of 10 ms, so at least five seconds before giving up, but it returns as soon
    // as the marks are there. The count itself is returned, so a caller also sees too many.
    for (int pass = 0; pass < 500 && host.dirtyMarks < count; ++pass)
    {
        turnHostLoop (instance, host, window);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return host.dirtyMarks;
}

// As waitForDirtyMarks, for a while in which nothing is expected.
int dirtyMarksAfterIdling (Instance& instance, TestHost& host, const HostWindow* window = nullptr)
{
    // Always runs all 40 passes, at least 400 ms, with no early end: a mark that comes late must
    // still be counted.
    for (int pass = 0; pass < 40; ++pass)
    {
        turnHostLoop (instance, host, window);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return host.dirtyMarks;
}

TEST (ClapHost, MarksTheStateDirtyWhenAMidiNoteSwitchesInAStoredSceneWithNoEditor)
{
    TestHost host;
    Instance instance (factory(), host);
    ASSERT_TRUE (instance.activate (sampleRate, blockSize));

    ByteStreams stream;
    stream.bytes = instance.saveState();
    // Edits the saved bytes in place. The index counts from 0, so 2 is scene 3, the one that note
    // 26 selects. Without a stored scene there, the note would have nothing to switch in.
    ASSERT_TRUE (sessiontext::markSceneStored (stream.bytes.data(), stream.bytes.size(), 2));
    ASSERT_TRUE (load (instance, stream));

    // The load is the host's own change, and blocks that change nothing say nothing either.
    InputEventList in;
    // Without a transport and without events, so nothing in these blocks gives a reason for a
    // mark.
    for (int block = 0; block < 20; ++block)
    {
        OutputEventList out;
        instance.process (blockSize, nullptr, in, out);
    }
    EXPECT_EQ (dirtyMarksAfterIdling (instance, host), 0);

    // Note 26 selects scene 3, which switches in at once while the transport stands.
    in.addMidi (0x90, 26, 100, 0);
    OutputEventList out;
    instance.process (blockSize, nullptr, in, out);
    // The change happens inside process, but the mark may only be given from the main thread, so
    // it can appear only once the loop has turned. The wait ends at the first mark, and the idling
    // after it would reveal a second.
    EXPECT_EQ (waitForDirtyMarks (instance, host, 1), 1);
    EXPECT_EQ (dirtyMarksAfterIdling (instance, host), 1) << "one change, one mark";
}

TEST (ClapHost, MarksTheStateDirtyAfterAGridClickInItsEditor)
{
    const auto parent = HostWindow::open (1400, 900);
    ASSERT_NE (parent, nullptr) << "no display: on Linux run under xvfb-run";

    TestHost host;
    Instance instance (factory(), host);
    const auto* gui = instance.extension<clap::PluginGui> (clap::extGui);
    ASSERT_TRUE (gui->create (instance.plugin, nativeApi, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui->get_size (instance.plugin, &width, &height));
    // The click further down uses fixed pixel coordinates. If the editor opened at another scale,
    // that point would lie on something other than the intended step.
    ASSERT_EQ (width, 1280u); // design units are pixels
    const auto window = clapWindowOf (*parent);
    ASSERT_TRUE (gui->set_parent (instance.plugin, &window));
    ASSERT_TRUE (gui->show (instance.plugin));
    // Idles before the click, so a mark caused by opening the editor cannot be taken for the one
    // the click should bring.
    EXPECT_EQ (dirtyMarksAfterIdling (instance, host, parent.get()), 0)
        << "an editor left alone changes nothing";

    // Step 2 of track 1 in the step grid.
    ASSERT_TRUE (clickNativeWindow (nativeHandle (*parent), 422, 97));
    EXPECT_EQ (waitForDirtyMarks (instance, host, 1, parent.get()), 1);
    EXPECT_EQ (dirtyMarksAfterIdling (instance, host, parent.get()), 1) << "one change, one mark";

    gui->destroy (instance.plugin);
    dirtyMarksAfterIdling (instance, host, parent.get());
}
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // googletest has already removed its own options from the arguments, so what is left after the
    // program name is the module path.
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <path of Corvane Sequencer.clap>\n", argv[0]);
        // Failures before the tests start return 2, which sets them apart from the 1 that
        // googletest returns for a failed test.
        return 2;
    }

    // Made before the module is loaded, so that the plug-in's code never runs without it, and
    // destroyed after the module because it was declared first.
    const PrivateHome home ("corvane-clap-home");
    if (!home.made())
        return 2;

    const LoadedModule module (argv[1]);
    if (!module.isLoaded())
    {
        std::fprintf (stderr, "cannot load %s: %s\n", argv[1], module.error().c_str());
        return 2;
    }
    entry = static_cast<const clap::PluginEntry*> (module.symbol ("clap_entry"));
    // CLAP requires init to succeed before the entry is asked for a factory, so no test may run
    // ahead of this. It receives the path of the module, as a host would pass it.
    if (entry == nullptr || !entry->init (argv[1]))
    {
        std::fprintf (stderr, "%s has no working clap_entry\n", argv[1]);
        return 2;
    }

    // The result is kept so that deinit can follow the last test. It has to run before main
    // returns, because then the module object is destroyed and entry with it.
    const auto result = RUN_ALL_TESTS();
    entry->deinit();
    return result;
}
