#include "core/EngineHarness.h"

#include "core/MusicTables.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
IncomingMidi noteOnAt (int offset, int note, int velocity = 90, int channel = 1)
{
    return { offset, juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity)) };
}

bool samePattern (const Pattern& a, const Pattern& b)
{
    return std::memcmp (&a, &b, sizeof (Pattern)) == 0;
}

// Stores a recognisable pattern in scene slot `slot`.
void storeScene (Session& session, int slot)
{
    session.scenes[slot] = session.current;
    session.scenes[slot].tracks[0].note = static_cast<uint8_t> (80 + slot);
    session.sceneStored[slot] = 1;
}
} // namespace

TEST (SequencerEngineMidiInput, IncomingMessagesAreConsumedAndOnlyRealNoteOnsPlay)
{
    EngineHarness h;
    h.settings.midiKeysMode = 2;
    const juce::uint8 sysex[20] = {};
    const auto written =
        h.processBlock (512, { noteOnAt (5, 70, 0), // velocity 0: a note-off
                               { 6, juce::MidiMessage::noteOff (1, 71) },
                               { 7, juce::MidiMessage::controllerEvent (1, 7, 100) },
                               { 8, juce::MidiMessage::pitchWheel (1, 9000) },
                               { 9, juce::MidiMessage::createSysExMessage (sysex, sizeof (sysex)) },
                               noteOnAt (10, 72, 64, 5),
                               { 11, juce::MidiMessage (0x90, 73, 0x80) } }); // a velocity byte out of range

    ASSERT_EQ (noteOns (written).size(), 2u);
    EXPECT_EQ (describe (noteOns (written)[0]),
               describe ({ 10, true, 72, 1, 64 })); // the selected track's channel
    EXPECT_EQ (describe (noteOns (written)[1]), describe ({ 11, true, 73, 1, 127 }));
    EXPECT_EQ (h.otherMessages, 0);

    // With the keys off nothing comes out at all.
    h.settings.midiKeysMode = 0;
    h.processBlock (512, { noteOnAt (0, 72), { 1, juce::MidiMessage::controllerEvent (1, 1, 1) } });
    EXPECT_EQ (h.midi.getNumEvents(), 0);
}

TEST (SequencerEngineMidiInput, TakesAtMost64NoteOnsPerBlockInArrivalOrder)
{
    EngineHarness h;
    h.settings.midiKeysMode = 2;
    std::vector<IncomingMidi> incoming;
    for (int i = 0; i < 70; ++i)
        incoming.push_back (noteOnAt (i, 40 + i)); // notes 40..109 (the starter tracks' notes are below 52)
    const auto ons = noteOns (h.processBlock (512, incoming));
    ASSERT_EQ (ons.size(), 64u);
    EXPECT_EQ (ons.front().note, 40);
    EXPECT_EQ (ons.back().note, 103);
}

TEST (SequencerEngineMidiInput, PositionsAreClampedIntoTheBlock)
{
    EngineHarness h;
    h.settings.midiKeysMode = 2;
    const auto ons = noteOns (h.processBlock (64, { noteOnAt (500, 70) }));
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].sample, 63);
}

class SceneNotes : public ::testing::TestWithParam<int>
{
};

TEST_P (SceneNotes, SelectOnlyStoredScenes)
{
    EngineHarness h;
    h.settings.midiKeysMode = GetParam();
    storeScene (*h.session, 2);
    const Pattern before = h.session->current;

    // Slot 5 is empty: nothing at all happens.
    h.processBlock (512, { noteOnAt (0, 24 + 5) });
    EXPECT_TRUE (samePattern (h.session->current, before));
    EXPECT_EQ (h.engine.pendingScene, -1);
    EXPECT_EQ (h.engine.activeScene, -1);
    EXPECT_EQ (h.engine.keysTranspose, 0);
    EXPECT_TRUE (h.events.empty());

    // Slot 2 holds a scene: stopped, it switches within the block; the note neither plays nor transposes.
    h.processBlock (512, { noteOnAt (0, 24 + 2) });
    EXPECT_TRUE (samePattern (h.session->current, h.session->scenes[2]));
    EXPECT_EQ (h.session->sceneStored[2], 1);
    EXPECT_EQ (h.engine.pendingScene, -1);
    EXPECT_EQ (h.engine.activeScene, 2);
    EXPECT_EQ (h.engine.keysTranspose, 0);
    EXPECT_TRUE (h.events.empty());
}

INSTANTIATE_TEST_SUITE_P (EveryKeysMode, SceneNotes, ::testing::Values (0, 1, 2));

TEST (SequencerEngineMidiKeys, KeysTransposeMovesKeyTracksOnly)
{
    EngineHarness h;
    h.settings.midiKeysMode = 1;
    h.processBlock (512, { noteOnAt (0, 67) });
    EXPECT_EQ (h.engine.keysTranspose, 7);
    EXPECT_TRUE (h.events.empty());

    h.engine.running = true;
    const auto ons = noteOns (h.processBlock (512));
    auto playsOn = [&] (int note, int channel)
    {
        return std::any_of (ons.begin(), ons.end(),
                            [&] (const auto& e) { return e.note == note && e.channel == channel; });
    };
    EXPECT_TRUE (playsOn (36 + 7, 2)); // KEY bass track (note 36, channel 2) follows
    EXPECT_TRUE (playsOn (36, 1));     // the kick (non-KEY, note 36) does not
    EXPECT_FALSE (playsOn (36, 2));
}

namespace
{
struct KeysPlayCase
{
    const char* name;
    int note;
    int selectedTrack;
    int transpose;
    int expectedTrack;
    int expectedChannel;
    int expectedPitch; // written into the recorded step
};

void PrintTo (const KeysPlayCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeysPlayTracks : public ::testing::TestWithParam<KeysPlayCase>
{
};
} // namespace

TEST_P (KeysPlayTracks, PlayTheTargetAndRecordItsPitch)
{
    const auto& c = GetParam();
    EngineHarness h;
    h.settings.midiKeysMode = 2;
    h.settings.scaleMask = scaleMasks[1]; // C major
    h.settings.transpose = c.transpose;
    h.engine.selectedTrack = c.selectedTrack;
    h.engine.recordArmed = true;
    h.engine.running = true;
    for (auto& track : h.session->current.tracks)
        track.steps[0].on = 0; // the transport starts on step 0: keep only the played note

    const auto ons = noteOns (h.processBlock (512, { noteOnAt (0, c.note, 77) }));

    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (describe (ons[0]), describe ({ 0, true, c.note, c.expectedChannel, 77 }));
    const Step& step = h.session->current.tracks[c.expectedTrack].steps[0];
    EXPECT_EQ (step.on, 1);
    EXPECT_EQ (step.velocity, 77);
    EXPECT_EQ (step.pitch, c.expectedPitch);
    EXPECT_EQ (h.engine.recordedStep[c.expectedTrack], 0);
}

INSTANTIATE_TEST_SUITE_P (
    Targets, KeysPlayTracks,
    ::testing::Values (
        // A non-KEY track on the note wins, whatever is selected.
        KeysPlayCase{ "TrackOnTheNote", 38, 8, 0, 1, 1, 0 },
        // Else the selected track: non-KEY ones take the distance in semitones, limited to 48.
        KeysPlayCase{ "SemitonesUp", 70, 0, 0, 0, 1, 34 },
        KeysPlayCase{ "SemitonesDown", 10, 0, 0, 0, 1, -26 },
        KeysPlayCase{ "SemitonesLimited", 100, 0, 0, 0, 1, 48 },
        // KEY ones the nearest scale step: from C2 (36) in C major, C#4 lies between C4 (+14)
        // and D4 (+15); the lower offset wins the tie.
        KeysPlayCase{ "ScaleStepTieGoesLow", 61, 8, 0, 8, 2, 14 },
        // Transposed to D: from D2, C4 is 13 scale steps up and D4 is 14.
        KeysPlayCase{ "ScaleStepWithTranspose", 61, 8, 2, 8, 2, 13 },
        // An out-of-range selection is clamped to the last track (KEY, G2): E7 is 33 steps up.
        KeysPlayCase{ "SelectionClamped", 100, 99, 0, 15, 2, 33 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (SequencerEngineMidiKeys, RecordingWritesTheNearestStepAndDoesNotReplayIt)
{
    EngineHarness h;
    h.settings.midiKeysMode = 2;
    h.engine.recordArmed = true;
    h.engine.running = true;

    // Kick track (note 36): 0.6 of a step after step 4 is nearer to step 5.
    const int64_t playedAt = 4 * 6000 + 3600;
    const int block = 512;
    while (h.samplesDone + block <= playedAt)
        h.processBlock (block);
    h.processBlock (block, { noteOnAt (static_cast<int> (playedAt - h.samplesDone), 36, 77) });
    h.run (32 * 6000 - h.samplesDone, block);

    const Step& written = h.session->current.tracks[0].steps[5];
    EXPECT_EQ (written.on, 1);
    EXPECT_EQ (written.velocity, 77);
    EXPECT_EQ (written.shift, 0);
    EXPECT_EQ (written.pitch, 0);
    EXPECT_EQ (h.engine.recordedStep[0], 5);

    std::vector<int64_t> kickOns;
    for (const auto& e : noteOns (h.events))
        if (e.note == 36 && e.channel == 1)
            kickOns.push_back (e.sample);
    // Steps 0, 4, 8 and 12 of two passes, the played note, and step 5 only on the second pass.
    const std::vector<int64_t> expected{ 0,     24000,  playedAt, 48000,  72000,
                                         96000, 120000, 126000,   144000, 168000 };
    EXPECT_EQ (kickOns, expected);
}

TEST (SequencerEngineMidiKeys, RecordsOnlyWhileArmedAndPlaying)
{
    for (const bool armed : { false, true })
    {
        EngineHarness h;
        h.settings.midiKeysMode = 2;
        h.engine.recordArmed = armed;
        h.engine.running = !armed; // armed but stopped, or playing but not armed
        h.processBlock (512, { noteOnAt (0, 70) });
        EXPECT_EQ (h.session->current.tracks[0].steps[0].pitch, 0);
        EXPECT_EQ (h.engine.recordedStep[0], -1);
        EXPECT_EQ (noteOns (h.events).size(), armed ? 1u : 5u); // playing also starts step 0
    }
}

TEST (SequencerEngineAuditions, PlayOnceWhetherOrNotTheTransportRunsAndIgnoreMute)
{
    EngineHarness h;
    h.settings.muted[2] = true;
    h.settings.transpose = 5;
    h.engine.keysTranspose = 2;
    h.engine.auditionMask = (1 << 2) | (1 << 8);

    const auto written = h.processBlock (512);
    EXPECT_EQ (h.engine.auditionMask, 0);
    ASSERT_EQ (written.size(), 2u);
    EXPECT_EQ (describe (written[0]), describe ({ 0, true, 39, 1, 100 }));     // clap, muted
    EXPECT_EQ (describe (written[1]), describe ({ 0, true, 36 + 7, 2, 100 })); // KEY bass, transposed
    EXPECT_TRUE (h.processBlock (512).empty());                                // once only

    h.run (6000, 512);
    const auto offs = h.events.size() - 2;
    EXPECT_EQ (offs, 2u); // half a 1/16 step later
    EXPECT_NEAR (static_cast<double> (h.events.back().sample), 3000.0, 1.0);

    h.engine.running = true;
    h.engine.auditionMask = 1 << 5;
    const auto whilePlaying = noteOns (h.processBlock (512));
    EXPECT_TRUE (
        std::any_of (whilePlaying.begin(), whilePlaying.end(), [] (const auto& e) { return e.note == 45; }));
}
