#include "core/MidiExport.h"
#include "core/StepScheduler.h"
#include "core/StepwrightProcessor.h"

#include "tests/core/ProcessorBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// The lengths of exported notes against the live engine: each session is played by the real
// processor and exported by it, and the file is read back with juce::MidiFile. Every note-on of
// the file is one the live engine plays in the same 32 beats, and ends the way the live engine
// ends it: at its own end or at the next strike of the same note and channel, whichever comes
// first, with no note-off left over and no note that lasts no tick.

namespace
{
constexpr double sampleRate = 48000.0;
constexpr float tempo = 125.0f;    // 23,040 samples a beat
constexpr int samplesPerTick = 24; // a whole, even number: see liveTick
constexpr int ticksPerBeat = 960;
constexpr int endTick = 32 * ticksPerBeat;
constexpr int samplesPerBeat = ticksPerBeat * samplesPerTick;
constexpr juce::int64 windowEndSample = juce::int64 (32) * samplesPerBeat;
// Past the export window by more than the longest note (two steps of 1/4), so that every live
// note that starts inside it has its note-off.
constexpr juce::int64 liveRunSamples = juce::int64 (35) * samplesPerBeat;

// The tick nearest to the time of a live note event. The engine truncates a time to the sample
// it falls in; with an even, whole number of samples per tick, that sample lies on the same side
// of a half tick as the time itself, so rounding the sample gives the time's tick.
int liveTick (juce::int64 sample)
{
    return static_cast<int> ((sample + samplesPerTick / 2) / samplesPerTick);
}

using NoteKey = std::pair<int, int>; // note, channel

struct Note
{
    int track = -1; // -1 in the live engine's merged MIDI
    int on = 0;     // ticks
    int off = -1;
    int note = 0;
    int channel = 1;
    int velocity = 0;

    NoteKey key() const { return { note, channel }; }
};

std::string describe (const Note& n)
{
    return "note " + std::to_string (n.note) + " ch " + std::to_string (n.channel) + " vel " +
           std::to_string (n.velocity) + (n.track >= 0 ? " of track " + std::to_string (n.track + 1) : "") +
           " at tick " + std::to_string (n.on) + (n.off >= 0 ? " to " + std::to_string (n.off) : "");
}

// One track chunk's channel and meta events in the order the file holds them, as (tick, bytes).
// juce::MidiFile puts note-offs first at one tick when it reads a track, so the order that was
// written is only seen in the bytes.
using RawEvent = std::pair<int, std::vector<uint8_t>>;

std::vector<std::vector<RawEvent>> rawTracks (const juce::MemoryBlock& file)
{
    const auto* bytes = static_cast<const uint8_t*> (file.getData());
    const size_t size = file.getSize();
    const auto number = [&] (size_t at, int count)
    {
        uint32_t value = 0;
        for (int i = 0; i < count && at + size_t (i) < size; ++i)
            value = (value << 8) | bytes[at + size_t (i)];
        return value;
    };

    std::vector<std::vector<RawEvent>> tracks;
    for (size_t chunk = 14; chunk + 8 <= size; chunk += 8 + number (chunk + 4, 4))
    {
        const size_t end = std::min (size, chunk + 8 + number (chunk + 4, 4));
        auto& events = tracks.emplace_back();
        int tick = 0;
        uint8_t status = 0;
        for (size_t at = chunk + 8; at < end;)
        {
            const auto variableLength = [&]
            {
                uint32_t value = 0;
                while (at < end)
                {
                    const uint8_t b = bytes[at++];
                    value = (value << 7) | (b & 0x7Fu);
                    if ((b & 0x80) == 0)
                        break;
                }
                return value;
            };
            tick += static_cast<int> (variableLength());
            if (at >= end)
                break;
            const size_t start = at;
            if (bytes[at] & 0x80)
                status = bytes[at++];
            std::vector<uint8_t> event{ status }; // running status written out
            if (status == 0xFF)
            {
                ++at; // type
                const uint32_t length = variableLength();
                at = std::min (end, at + length);
                event.assign (bytes + start, bytes + at);
            }
            else
            {
                const size_t dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
                event.insert (event.end(), bytes + at, bytes + std::min (end, at + dataBytes));
                at += dataBytes;
            }
            events.emplace_back (tick, event);
        }
    }
    return tracks;
}

std::vector<RawEvent> eventsOf (const juce::MidiMessageSequence& sequence)
{
    std::vector<RawEvent> events;
    for (const auto* holder : sequence)
    {
        const auto& m = holder->message;
        events.emplace_back (juce::roundToInt (m.getTimeStamp()),
                             std::vector<uint8_t> (m.getRawData(), m.getRawData() + m.getRawDataSize()));
    }
    return events;
}

class ExportedNoteLengths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setParameterValue ("tempo", tempo);
        processor.setParameterValue ("sounds", 0.0f);
        processor.prepareToPlay (sampleRate, 8192);
        processBlocks (processor, 1, 64);
        ASSERT_EQ (processor.engine.bpm, double (tempo));
        ASSERT_EQ (processor.engine.sampleRate * 60.0 / processor.engine.bpm, double (samplesPerBeat));
    }

    Pattern& pattern() { return processor.session->current; }

    // The first way in which the export of the current session differs from the live engine's
    // MIDI, or "".
    std::string findExportFault (int blockSize)
    {
        std::vector<Note> fileNotes;
        if (auto fault = readExport (fileNotes); !fault.empty())
            return fault;
        if (auto fault = compareNoteOns (fileNotes, blockSize); !fault.empty())
            return fault;
        return compareNoteOffs (fileNotes, blockSize);
    }

    // The exported file's notes, paired per track in file order; a fault when a track does not
    // read as on, off, on, off... per note and channel, a note lasts no tick, or the file's order
    // at one tick is not note-offs first.
    std::string readExport (std::vector<Note>& notes)
    {
        if (!processor.exportMidiFile (target.getFile()))
            return "the export failed";
        juce::MemoryBlock bytes;
        target.getFile().loadFileAsData (bytes);
        juce::MemoryInputStream in (bytes, false);
        juce::MidiFile file;
        if (!file.readFrom (in, false))
            return "the file does not read back";

        const auto raw = rawTracks (bytes);
        if (raw.size() != size_t (file.getNumTracks()))
            return "the chunks and the tracks read back differ";

        for (int i = 1; i < file.getNumTracks(); ++i)
        {
            const auto& sequence = *file.getTrack (i);
            if (eventsOf (sequence) != raw[size_t (i)])
                return "track chunk " + std::to_string (i + 1) +
                       " has a note-on before a note-off at one tick";

            int track = -1; // named after the note-ons at tick 0
            for (const auto* holder : sequence)
                if (holder->message.isTextMetaEvent() && holder->message.getMetaEventType() == 3)
                    track = holder->message.getTextFromTextMetaEvent().getTrailingIntValue() - 1;
            std::map<NoteKey, size_t> sounding;
            for (const auto* holder : sequence)
            {
                const auto& m = holder->message;
                if (!m.isNoteOnOrOff())
                    continue;

                const Note n{ track,
                              juce::roundToInt (m.getTimeStamp()),
                              -1,
                              m.getNoteNumber(),
                              m.getChannel(),
                              m.getVelocity() };
                if (m.isNoteOn())
                {
                    if (sounding.count (n.key()) != 0)
                        return describe (n) + " while the same note still sounds";
                    sounding[n.key()] = notes.size();
                    notes.push_back (n);
                    continue;
                }
                const auto open = sounding.find (n.key());
                if (open == sounding.end())
                    return "note-off of " + describe (n) + " without a sounding note";
                Note& started = notes[open->second];
                started.off = n.on;
                sounding.erase (open);
                if (started.off <= started.on)
                    return describe (started) + " lasts no tick";
            }
            if (!sounding.empty())
                return describe (notes[sounding.begin()->second]) + " never ends";
        }
        return {};
    }

    // The live engine's note-ons from song position 0 to beat 32, with only the tracks of
    // soloMask playing (all of them for 0), and their note-offs; ticks from samples.
    std::vector<Note> playLive (int32_t soloMask, int blockSize)
    {
        processor.soloMask = soloMask;
        processor.engine.running = true; // starts from song position 0
        const int blocks = static_cast<int> ((liveRunSamples + blockSize - 1) / blockSize);
        const auto events = processBlocks (processor, blocks, blockSize);
        processor.engine.running = false;
        processBlocks (processor, 1, blockSize);
        processor.soloMask = 0;

        std::vector<Note> notes;
        std::map<NoteKey, size_t> sounding;
        for (const auto& e : events)
        {
            if (!e.message.isNoteOnOrOff())
                continue;
            const NoteKey key{ e.message.getNoteNumber(), e.message.getChannel() };
            if (e.message.isNoteOn())
            {
                if (e.sample < windowEndSample)
                {
                    sounding[key] = notes.size();
                    notes.push_back (
                        { -1, liveTick (e.sample), -1, key.first, key.second, e.message.getVelocity() });
                }
                else
                {
                    sounding.erase (key);
                }
            }
            else if (const auto open = sounding.find (key); open != sounding.end())
            {
                notes[open->second].off = liveTick (e.sample);
                sounding.erase (open);
            }
        }
        return notes;
    }

    // Per (tick, note, channel): the live note-ons of every track, each track played alone,
    // against the file's. One strike at a tick is in the file exactly as it was played; several
    // strikes of one note and channel at one tick can be only one note there, one of them. A
    // strike that rounds to the end of the file has no length left there.
    std::string compareNoteOns (const std::vector<Note>& fileNotes, int blockSize)
    {
        using Strike = std::tuple<int, int, int>;                         // tick, note, channel
        std::map<Strike, std::vector<std::pair<int, int>>> live, written; // track, velocity

        for (int t = 0; t < trackCount; ++t)
            for (const Note& n : playLive (1 << t, blockSize))
                if (n.on < endTick)
                    live[{ n.on, n.note, n.channel }].emplace_back (t, n.velocity);
        for (const Note& n : fileNotes)
            written[{ n.on, n.note, n.channel }].emplace_back (n.track, n.velocity);

        for (const auto& [strike, played] : written)
        {
            const auto& [tick, note, channel] = strike;
            const Note n{ played[0].first, tick, -1, note, channel, played[0].second };
            const auto heard = live.find (strike);
            if (heard == live.end())
                return describe (n) + " is not a note the live engine plays";
            if (played.size() != 1)
                return describe (n) + " is written " + std::to_string (played.size()) + " times";
            if (std::find (heard->second.begin(), heard->second.end(), played[0]) == heard->second.end())
                return describe (n) + " is not among the strikes the live engine plays there";
        }
        for (const auto& [strike, played] : live)
            if (written.count (strike) == 0)
                return describe ({ played[0].first, std::get<0> (strike), -1, std::get<1> (strike),
                                   std::get<2> (strike), played[0].second }) +
                       " is played live but not in the file";
        return {};
    }

    // Each written note ends at its own end (cut at the end of the file) or at the next written
    // strike of its note and channel on any track, whichever is first; and within a tick of where
    // the live engine, playing all tracks, ends it (its note-offs are truncated to samples).
    std::string compareNoteOffs (const std::vector<Note>& fileNotes, int blockSize)
    {
        StepSettings settings = processor.makeStepSettings();
        settings.transpose += processor.engine.keysTranspose.load();
        struct Hits final : StepEventSink
        {
            std::multimap<std::tuple<int, int, int, int, int>, int>
                ownEnds; // track, tick, note, channel, velocity
            void addStepEvent (const StepEvent& e) override
            {
                ownEnds.emplace (std::make_tuple (e.track, juce::roundToInt (ticksPerBeat * e.start), e.note,
                                                  e.channel, e.velocity),
                                 juce::roundToInt (ticksPerBeat * std::min (e.start + e.length, 32.0)));
            }
        } hits;
        emitStepEvents (pattern(), settings, 0.0, 32.0, hits);

        std::map<NoteKey, std::vector<int>> strikes;
        for (const Note& n : fileNotes)
            strikes[n.key()].push_back (n.on);
        for (auto& [key, ticks] : strikes)
            std::sort (ticks.begin(), ticks.end());

        // Per strike (tick, note, channel), the live note-offs of the notes struck there. Of several
        // strikes within one tick, the live engine sounds on the last in time, the file the last
        // scheduled: those are held to the rule alone.
        std::map<std::tuple<int, int, int>, std::vector<int>> liveEnds;
        for (const Note& n : playLive (0, blockSize))
            liveEnds[{ n.on, n.note, n.channel }].push_back (std::min (n.off, endTick));

        for (const Note& n : fileNotes)
        {
            const auto& ticks = strikes[n.key()];
            const auto next = std::upper_bound (ticks.begin(), ticks.end(), n.on);
            const int restrike = next != ticks.end() ? *next : endTick;

            bool endsByTheRule = false;
            const auto [first, last] =
                hits.ownEnds.equal_range (std::make_tuple (n.track, n.on, n.note, n.channel, n.velocity));
            for (auto h = first; h != last; ++h)
                endsByTheRule = endsByTheRule || n.off == std::min (h->second, restrike);
            if (!endsByTheRule)
                return describe (n) + " does not end at its own end or at the next strike (tick " +
                       std::to_string (restrike) + ")";

            const auto& live = liveEnds[{ n.on, n.note, n.channel }];
            if (live.size() == 1 && std::abs (live[0] - n.off) > 1)
                return describe (n) + " ends far from the live note-off at tick " + std::to_string (live[0]);
        }
        return {};
    }

    StepwrightProcessor processor;
    juce::TemporaryFile target{ ".mid" };
};

void setStep (Track& track, int index, int velocity, int length, int repeats, int shift)
{
    Step& step = track.steps[index];
    step.on = 1;
    step.velocity = static_cast<uint8_t> (velocity);
    step.length = static_cast<uint8_t> (length);
    step.repeats = static_cast<uint8_t> (repeats);
    step.shift = static_cast<int8_t> (shift);
}
} // namespace

// Sessions on top of the starter pattern, each with notes that meet or overlap the next strike
// of the same note and channel.
TEST_F (ExportedNoteLengths, TableOfSessionsMatchesTheLiveEngine)
{
    struct Case
    {
        const char* what;
        void (*setUp) (Pattern&, StepwrightProcessor&);
    };
    const Case cases[] = {
        { "repeats at 100 % length touch the next repeat",
          [] (Pattern& p, StepwrightProcessor&)
          {
              for (int i = 0; i < 16; ++i)
                  setStep (p.tracks[1], i, 60 + i, 100, 3 + i % 6, 0); // 3 to 8 repeats
              p.tracks[5].speed = 2;                                   // 1/8T
              for (int i = 0; i < 16; i += 3)
                  setStep (p.tracks[5], i, 90, 100, 1 + i % 8, 0);
          } },
        { "steps at 200 % overlap the next step",
          [] (Pattern& p, StepwrightProcessor&)
          {
              for (Step& step : p.tracks[0].steps)
                  step.length = 200;
              p.tracks[7].speed = 0; // 1/4
              for (int i = 0; i < 16; ++i)
                  setStep (p.tracks[7], i, 100, 200, 1, 0);
          } },
        { "shifted steps overlap the next; two land on one tick",
          [] (Pattern& p, StepwrightProcessor& processor)
          {
              Track& t = p.tracks[1];
              setStep (t, 0, 80, 100, 1, 40);
              setStep (t, 1, 81, 50, 1, -30);
              setStep (t, 4, 82, 150, 2, 50);
              setStep (t, 5, 83, 100, 1, -50); // on the tick of step 4
              setStep (t, 8, 84, 200, 1, 25);
              setStep (t, 9, 85, 100, 4, 10);
              setStep (t, 10, 86, 100, 1, -40);
              processor.setParameterValue ("swing", 37.0f);
              processor.setParameterValue ("style", 3.0f); // Push
          } },
        { "the same note on two tracks of one channel",
          [] (Pattern& p, StepwrightProcessor&)
          {
              Track& t = p.tracks[2]; // the clap, now a second kick on channel 1
              t.note = 36;
              for (int i = 2; i < 16; i += 4)
                  setStep (t, i, 70, 200, 1, 0); // each cut by the next kick
              setStep (t, 8, 71, 50, 1, 0);      // together with a kick
              setStep (t, 12, 72, 100, 3, -20);
          } },
        { "the cut at beat 32",
          [] (Pattern& p, StepwrightProcessor& processor)
          {
              p.tracks[5].speed = 0; // 1/4: step 15 is beat 31, 200 % ends at beat 33
              setStep (p.tracks[5], 15, 100, 200, 1, 0);
              p.tracks[1].speed = 1; // 1/8: step 15 swung, its sixth repeat at 30,719.66 ticks
              setStep (p.tracks[1], 15, 100, 100, 7, 0);
              processor.setParameterValue ("swing", 57.0f);
          } },
    };

    for (const Case& c : cases)
    {
        processor.newSession();
        processor.setParameterValue ("swing", 0.0f);
        processor.setParameterValue ("style", 0.0f);
        c.setUp (pattern(), processor);
        for (const int blockSize : { 512, 1001 })
            EXPECT_EQ (findExportFault (blockSize), "") << c.what << ", blocks of " << blockSize;
    }
}

// Seeded random sessions, with every scheduling feature and a handful of notes and channels, so
// that tracks strike each other's notes.
TEST_F (ExportedNoteLengths, RandomSessionsMatchTheLiveEngine)
{
    juce::Random random (18);
    const auto pick = [&] (int lowest, int highest)
    { return lowest + random.nextInt (highest - lowest + 1); };
    const auto chance = [&] (int percent) { return random.nextInt (100) < percent; };
    constexpr int sessions = 300;

    for (int session = 0; session < sessions; ++session)
    {
        Pattern p;
        for (int t = 0; t < trackCount; ++t)
        {
            Track& track = p.tracks[t];
            if (!chance (40))
                continue;
            track.speed = static_cast<uint8_t> (pick (0, 5));
            track.length = static_cast<uint8_t> (chance (50) ? 16 : pick (1, 64));
            track.direction = static_cast<uint8_t> (pick (0, 3));
            track.note = static_cast<uint8_t> (pick (36, 39));
            track.channel = static_cast<uint8_t> (pick (1, 2));
            track.key = static_cast<uint8_t> (chance (25) ? 1 : 0);
            track.repeatShape = static_cast<uint8_t> (pick (0, 2));
            for (Step& step : track.steps)
            {
                step.on = static_cast<uint8_t> (chance (45) ? 1 : 0);
                step.velocity = static_cast<uint8_t> (pick (1, 127));
                step.length = static_cast<uint8_t> (chance (30) ? 100 : chance (30) ? 200 : pick (1, 200));
                step.repeats = static_cast<uint8_t> (chance (50) ? 1 : pick (2, 8));
                step.chance = static_cast<uint8_t> (chance (75) ? 100 : pick (0, 100));
                step.shift = static_cast<int8_t> (chance (50) ? 0 : pick (-50, 50));
                step.pitch = static_cast<int8_t> (chance (60) ? 0 : pick (-2, 2));
            }
        }
        pattern() = p;
        processor.setParameterValue ("swing", chance (30) ? 0.0f : float (pick (0, 100)));
        processor.setParameterValue ("style", float (pick (0, 3)));
        processor.setParameterValue ("root", float (pick (0, 11)));
        processor.setParameterValue ("scale", float (pick (0, 13)));
        processor.setParameterValue ("transpose", float (pick (-5, 5)));
        for (int n = 1; n <= trackCount; ++n)
        {
            processor.setParameterValue ("mute" + juce::String (n), chance (10) ? 1.0f : 0.0f);
            processor.setParameterValue ("level" + juce::String (n), float (pick (0, 100)));
        }

        const int blockSize = pick (64, 4096);
        const auto fault = findExportFault (blockSize);
        ASSERT_EQ (fault, "") << "session " << session << ", blocks of " << blockSize;
    }
}
