#include "core/EngineHarness.h"

#include "sounds/SoundTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int kickSound = 0;
constexpr int bassSound = 11;   // "Bass Analog"
constexpr int chordsSound = 21; // "Chords", a synth

// Built-in sounds on; blocks run without outputs, so the voices are started but never rendered
// and keep exactly the state that the note-on gave them.
struct VoicesHarness : EngineHarness
{
    VoicesHarness()
    {
        settings.builtInSounds = true;
        withAudio = false;
    }

    void audition (int track)
    {
        engine.auditionMask = 1 << track;
        processBlock (64);
    }
};
} // namespace

TEST (SequencerEngineVoices, NewNoteChokesTheSoundingVoiceAndAlternates)
{
    VoicesHarness h;
    const TrackVoices& tv = h.engine.voices[0];

    h.audition (0);
    EXPECT_EQ (tv.activeVoice, 1);
    EXPECT_TRUE (tv.voice[1].active);
    EXPECT_FALSE (tv.voice[1].releasing);
    EXPECT_FALSE (tv.voice[0].active);
    EXPECT_EQ (h.engine.triggerCount[0], 1);

    h.audition (0);
    EXPECT_EQ (tv.activeVoice, 0);
    EXPECT_TRUE (tv.voice[0].active);
    EXPECT_FALSE (tv.voice[0].releasing);
    EXPECT_TRUE (tv.voice[1].releasing) << "the earlier note releases";

    h.audition (0);
    EXPECT_EQ (tv.activeVoice, 1);
    EXPECT_FALSE (tv.voice[1].releasing) << "restarted";
    EXPECT_TRUE (tv.voice[0].releasing);
    EXPECT_EQ (h.engine.triggerCount[0], 3);
    EXPECT_FALSE (h.engine.voices[1].voice[0].active || h.engine.voices[1].voice[1].active) << "other tracks";
}

TEST (SequencerEngineVoices, NoteStartSetsParametersFrequencyAndSeed)
{
    VoicesHarness h;
    Pattern& p = h.session->current;
    p.tracks[0].sound = chordsSound;
    p.tracks[0].note = 50;
    p.tracks[8].sound = chordsSound; // KEY track on note 36: its sound's reference note is 48

    h.audition (0);
    h.audition (8);

    const SoundDef& def = getSoundDef (chordsSound);
    float expected[soundParamCount];
    applySoundMacros (def, def.macros[0].value, def.macros[1].value, def.macros[2].value, expected);
    const TrackVoices& plain = h.engine.voices[0];
    const TrackVoices& key = h.engine.voices[8];
    for (int i = 0; i < soundParamCount; ++i)
        EXPECT_EQ (plain.params[1][i], expected[i]) << "param " << i;

    EXPECT_FLOAT_EQ (plain.noteFrequency[1], def.baseFrequency);      // plays at the track's own note
    EXPECT_FLOAT_EQ (key.noteFrequency[1], def.baseFrequency * 0.5f); // an octave below 48
    EXPECT_EQ (plain.voice[1].sound, &def);
    EXPECT_EQ (h.engine.voiceSeedCounter, 3u);
}

namespace
{
struct GateCase
{
    const char* name;
    int sound;
    float tempo;
    int speed;
    float expectedGate; // seconds
};

void PrintTo (const GateCase& c, std::ostream* os)
{
    *os << c.name;
}

class GateTimes : public ::testing::TestWithParam<GateCase>
{
};
} // namespace

TEST_P (GateTimes, BassAndSynthHoldTheirNoteLengthClampedOthersAreOneShots)
{
    const auto& c = GetParam();
    VoicesHarness h;
    h.settings.tempo = c.tempo;
    Track& track = h.session->current.tracks[0];
    track.sound = static_cast<uint8_t> (c.sound);
    track.speed = static_cast<uint8_t> (c.speed);
    h.audition (0); // half a step long
    EXPECT_FLOAT_EQ (h.engine.voices[0].gateSeconds[1], c.expectedGate);
}

INSTANTIATE_TEST_SUITE_P (
    Sounds, GateTimes,
    ::testing::Values (GateCase{ "BassQuarter", bassSound, 120.0f, 0, 0.25f },     // half a beat at 120 BPM
                       GateCase{ "SynthTooShort", chordsSound, 400.0f, 5, 0.02f }, // 9.4 ms
                       GateCase{ "KickHasNoGate", kickSound, 120.0f, 0, 0.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SequencerEngineVoices, LongBassNoteIsHeldForTwoSeconds)
{
    VoicesHarness h;
    h.settings.tempo = 20.0f;
    Track& track = h.session->current.tracks[0];
    track.sound = bassSound;
    track.speed = 0;
    track.steps[0].length = 200; // two beats at 20 BPM: six seconds
    for (int t = 1; t < trackCount; ++t)
        h.settings.muted[t] = true;
    h.engine.running = true;
    h.processBlock (64);
    EXPECT_FLOAT_EQ (h.engine.voices[0].gateSeconds[1], 2.0f);
}

TEST (SequencerEngineVoices, MixIsTanhOfTheScaledVoiceSumAddedToBothChannels)
{
    VoicesHarness h;
    h.settings.volume = 0.8f;
    h.engine.auditionMask = 0b111; // kick, snare and clap
    h.processBlock (64);           // started, not yet rendered

    // The same voices, rendered the way the engine renders them: chunks of 32 from the start offset.
    TrackVoices reference[3] = { h.engine.voices[0], h.engine.voices[1], h.engine.voices[2] };
    const int n = 1000;
    std::vector<float> mix (n, 0.0f);
    for (auto& tv : reference)
    {
        for (int v = 0; v < TrackVoices::count; ++v)
        {
            Voice& voice = tv.voice[v];
            if (!voice.active)
                continue;
            for (int s = tv.startOffset[v]; s < n; s += 32)
            {
                voice.updateParameters (tv.params[v], tv.noteFrequency[v], 1.0f, 0.0f, tv.gateSeconds[v]);
                if (voice.active)
                    voice.render (mix.data() + s, std::min (n - s, 32));
            }
        }
    }

    h.withAudio = true;
    for (int i = 0; i < n; ++i)
    {
        h.audio.setSample (0, i, 0.25f);
        h.audio.setSample (1, i, -0.5f);
    }
    h.processBlock (n);

    for (int i = 0; i < n; ++i)
    {
        const float out = std::tanh (0.8f * 0.7f * mix[static_cast<size_t> (i)]);
        ASSERT_FLOAT_EQ (h.audio.getSample (0, i), 0.25f + out) << "sample " << i;
        ASSERT_FLOAT_EQ (h.audio.getSample (1, i), -0.5f + out) << "sample " << i;
    }
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ (h.engine.voices[t].startOffset[1], 0);
}

TEST (SequencerEngineVoices, WithoutActiveVoicesTheOutputIsUntouched)
{
    EngineHarness h;
    h.settings.builtInSounds = false; // notes play as MIDI only
    h.engine.running = true;
    for (int block = 0; block < 20; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                h.audio.setSample (ch, i, static_cast<float> (i * (ch + 1)) * 1e-3f);
        h.processBlock (512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (h.audio.getSample (ch, i), static_cast<float> (i * (ch + 1)) * 1e-3f);
    }
    EXPECT_FALSE (noteOns (h.events).empty());
}

TEST (SequencerEngineVoices, VoicesWaitWithoutAnOutputOrRoomInTheMixBuffer)
{
    VoicesHarness h;                // no output channels
    h.engine.prepare (48000.0, 64); // a mix buffer of 64 samples
    h.settings.midiKeysMode = 2;
    h.processBlock (64, { { 40, juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)) } });
    const TrackVoices& tv = h.engine.voices[0];
    ASSERT_TRUE (tv.voice[1].active);
    EXPECT_EQ (tv.startOffset[1], 40);

    h.withAudio = true;
    h.processBlock (128); // longer than the mix buffer
    EXPECT_TRUE (tv.voice[1].active);
    EXPECT_EQ (tv.startOffset[1], 40);

    h.processBlock (64); // rendered at last, from sample 40
    EXPECT_EQ (tv.startOffset[1], 0);
}

namespace
{
constexpr int samplerSound = 46; // silent: its voice switches off at once
constexpr int chokedNote = 100;  // track 0's note: "Keys play tracks" plays track 0
constexpr int silentNote = 101;  // track 1's note, on the silent sound

struct KeyNote
{
    int sample; // of the run
    int note;
};

// Plays the notes through "Keys play tracks" (transport stopped) in blocks of blockSize and
// returns the left output, each sample as the voices' mix before the output's tanh.
std::vector<double> playKeys (const std::vector<KeyNote>& notes, int blockSize, int totalSamples)
{
    VoicesHarness h;
    h.withAudio = true;
    h.settings.midiKeysMode = 2;
    Pattern& p = h.session->current;
    p.tracks[0].note = chokedNote;
    p.tracks[0].sound = bassSound; // holds its level for half a beat
    p.tracks[1].note = silentNote;
    p.tracks[1].sound = samplerSound;

    const double gain = static_cast<double> (h.settings.volume) * 0.7;
    std::vector<double> mix;
    for (int done = 0; done < totalSamples; done += blockSize)
    {
        const int n = std::min (blockSize, totalSamples - done);
        std::vector<IncomingMidi> incoming;
        for (const auto& k : notes)
            if (k.sample >= done && k.sample < done + n)
                incoming.push_back ({ k.sample - done, juce::MidiMessage::noteOn (1, k.note, 0.8f) });
        h.audio.clear();
        h.processBlock (n, incoming);
        for (int i = 0; i < n; ++i)
            mix.push_back (std::atanh (static_cast<double> (h.audio.getSample (0, i))) / gain);
    }
    return mix;
}
} // namespace

// A bass note is choked by the next note of its track at sample 1077, inside one of its chunks
// (they start at 100, 132, ...): up to that sample its output is what it would be without the
// new note, and from there on it fades by the release factor per sample, whether both notes
// fall in one block or the chunk began blocks before the choke.
TEST (SequencerEngineVoices, ChokedVoiceReleasesFromTheSampleOfTheNewNote)
{
    constexpr int first = 100;
    constexpr int choke = 1077;
    constexpr int total = 6000;
    const double release = 0.9965f; // per sample at 48 kHz

    for (const int blockSize : { 1, 7, 32, 512, 4096 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        const auto alone = playKeys ({ { first, chokedNote } }, blockSize, total);
        const auto choked = playKeys ({ { first, chokedNote }, { choke, chokedNote } }, blockSize, total);
        // The new note by itself, with the same noise seed: a silent note takes the first one.
        const auto newNote = playKeys ({ { first, silentNote }, { choke, chokedNote } }, blockSize, total);

        double peak = 0.0;
        for (int i = 0; i < choke; ++i)
        {
            ASSERT_EQ (choked[static_cast<size_t> (i)], alone[static_cast<size_t> (i)]) << "sample " << i;
            peak = std::max (peak, std::abs (alone[static_cast<size_t> (i)]));
        }
        ASSERT_GT (peak, 0.1);

        double fade = 1.0;
        for (int i = choke; i < total; ++i)
        {
            fade *= release;
            const auto k = static_cast<size_t> (i);
            const double expected = fade < 1e-4 ? 0.0 : alone[k] * fade;
            ASSERT_NEAR (choked[k] - newNote[k], expected, 1e-4 * peak) << "sample " << i;
        }
    }
}

// The most crowded blocks the engine can be given: every track at 1/32 with 8 repeats on every
// step at 400 BPM, every track auditioned and 64 played keys, in the longest block prepared for.
// Every note-on still starts its voice.
TEST (SequencerEngineVoices, EveryNoteOnOfTheMostCrowdedBlockStartsAVoice)
{
    VoicesHarness h;
    h.withAudio = true;
    h.settings.tempo = 400.0f;
    h.settings.midiKeysMode = 2;
    for (auto& track : h.session->current.tracks)
    {
        track.speed = 5;
        track.length = 16;
        for (int i = 0; i < 16; ++i)
            track.steps[i] = { 1, 100, 50, 8, 100, 0, 0, 0 };
    }
    h.engine.running = true;

    for (int block = 0; block < 4; ++block)
    {
        std::vector<IncomingMidi> keys;
        for (int k = 0; k < 64; ++k)
            keys.push_back (
                { k * 100, juce::MidiMessage::noteOn (1, 40 + k, static_cast<juce::uint8> (90)) });
        h.engine.auditionMask = 0xFFFF;
        const uint32_t seedsBefore = h.engine.voiceSeedCounter;
        const auto written = h.processBlock (EngineHarness::maxBlock, keys);
        const auto started = static_cast<uint32_t> (noteOns (written).size());
        EXPECT_GT (started, 1200u);
        EXPECT_EQ (h.engine.voiceSeedCounter - seedsBefore, started) << "block " << block;
    }
}
