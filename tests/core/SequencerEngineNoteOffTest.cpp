#include "core/EngineHarness.h"

#include <gtest/gtest.h>

#include <random>

// Every note-on the engine sends is ended by exactly one note-off, whatever happens meanwhile.

namespace
{
IncomingMidi noteOnAt (int offset, int note, int velocity = 90)
{
    return { offset, juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)) };
}

// Runs stopped until every note has ended.
void stopAndDrain (EngineHarness& h)
{
    h.engine.running = false;
    h.host.hostPlaying = false;
    h.run (4 * 48000, 4096);
}
} // namespace

TEST (SequencerEngineNoteOffs, SameNoteOverlapEndsTheEarlierNoteAtTheLaterNoteOn)
{
    EngineHarness h;
    h.settings.midiKeysMode = 2;
    const auto written = h.processBlock (512, { noteOnAt (10, 70), noteOnAt (100, 70, 50) });
    ASSERT_EQ (written.size(), 3u);
    EXPECT_EQ (describe (written[0]), describe ({ 10, true, 70, 1, 90 }));
    EXPECT_EQ (describe (written[1]), describe ({ 100, false, 70, 1, 0 }));
    EXPECT_EQ (describe (written[2]), describe ({ 100, true, 70, 1, 50 }));

    // Across blocks too: a note of an earlier block ends before the new note-on at the same sample.
    h.engine.auditionMask = 1;
    h.processBlock (512);
    h.engine.auditionMask = 1;
    const auto second = h.processBlock (512);
    ASSERT_EQ (second.size(), 2u);
    EXPECT_EQ (describe (second[0]), describe ({ 1024, false, 36, 1, 0 }));
    EXPECT_EQ (describe (second[1]), describe ({ 1024, true, 36, 1, 100 }));

    stopAndDrain (h);
    EXPECT_EQ (findNoteOffFault (h.events), "");
}

// A block's notes are started out of time order (played keys, auditions, then steps); they are
// still resolved in time order.
TEST (SequencerEngineNoteOffs, SameNoteStartedOutOfTimeOrderInOneBlock)
{
    EngineHarness h;
    h.settings.midiKeysMode = 2;
    h.engine.running = true;
    h.run (23900, 512);
    // The kick's step 4 falls 100 samples into this block; the kick note is played at 500.
    const auto written = h.processBlock (512, { noteOnAt (500, 36, 77) });

    std::vector<NoteEvent> kick;
    for (const auto& e : written)
        if (e.note == 36 && e.channel == 1)
            kick.push_back (e);
    ASSERT_EQ (kick.size(), 3u);
    EXPECT_EQ (describe (kick[0]), describe ({ 24000, true, 36, 1, 118 }));
    EXPECT_EQ (describe (kick[1]), describe ({ 24400, false, 36, 1, 0 }));
    EXPECT_EQ (describe (kick[2]), describe ({ 24400, true, 36, 1, 77 }));

    stopAndDrain (h);
    EXPECT_EQ (findNoteOffFault (h.events), "");
}

TEST (SequencerEngineNoteOffs, SameNoteStruckBeforeAnEarlierNoteIsDueInTheBlock)
{
    EngineHarness h;
    h.settings.midiKeysMode = 2;
    h.engine.auditionMask = 1; // the kick note, 3000 samples long, from sample 0
    h.run (2560, 512);
    // Due at 3000, 440 samples into this block; struck again at 2660.
    const auto written = h.processBlock (512, { noteOnAt (100, 36, 77) });
    ASSERT_EQ (written.size(), 2u);
    EXPECT_EQ (describe (written[0]), describe ({ 2660, false, 36, 1, 0 }));
    EXPECT_EQ (describe (written[1]), describe ({ 2660, true, 36, 1, 77 }));

    stopAndDrain (h);
    ASSERT_EQ (h.events.size(), 4u);
    EXPECT_EQ (describe (h.events[3]), describe ({ 2660 + 3000, false, 36, 1, 0 }));
}

// A note of an earlier block that ends before it is struck again still ends before every note-on
// of its own sample, as the other carried notes do.
TEST (SequencerEngineNoteOffs, CarriedNoteStruckLaterEndsBeforeNoteOnsOfItsSample)
{
    EngineHarness h;
    h.settings.midiKeysMode = 2;
    h.engine.auditionMask = 1; // the kick note, 3000 samples long, from sample 0
    h.run (2560, 512);
    // Due at 3000, 440 samples into this block; another note starts there, the kick at 3060.
    const auto written = h.processBlock (512, { noteOnAt (440, 70), noteOnAt (500, 36, 77) });
    ASSERT_EQ (written.size(), 3u);
    EXPECT_EQ (describe (written[0]), describe ({ 3000, false, 36, 1, 0 }));
    EXPECT_EQ (describe (written[1]), describe ({ 3000, true, 70, 1, 90 }));
    EXPECT_EQ (describe (written[2]), describe ({ 3060, true, 36, 1, 77 }));

    stopAndDrain (h);
    EXPECT_EQ (findNoteOffFault (h.events), "");
}

TEST (SequencerEngineNoteOffs, RepeatsOfOneNoteInsideOneBlockKeepTheirOwnLength)
{
    // Eight repeats in a 1/16 step: hits 750 samples apart, each 375 long, all inside one block.
    for (int blockSize : { 1, 8192 })
    {
        EngineHarness h;
        Step& step = h.session->current.tracks[0].steps[0];
        step.repeats = 8;
        step.length = 50;
        h.session->current.tracks[0].length = 1;
        for (int t = 1; t < trackCount; ++t)
            h.settings.muted[t] = true;
        h.engine.running = true;
        h.run (6000, blockSize);

        ASSERT_EQ (h.events.size(), 16u) << "blocks of " << blockSize;
        for (size_t k = 0; k < 8; ++k)
        {
            const double hit = 750.0 * static_cast<double> (k);
            EXPECT_NEAR (static_cast<double> (h.events[2 * k].sample), hit, 1.0);
            EXPECT_FALSE (h.events[2 * k + 1].on);
            EXPECT_NEAR (static_cast<double> (h.events[2 * k + 1].sample), hit + 375.0, 1.0)
                << "blocks of " << blockSize << ", repeat " << k;
        }
    }
}

TEST (SequencerEngineNoteOffs, NoteShorterThanASampleLastsOneSample)
{
    EngineHarness h;
    // At 100 Hz and 400 BPM half a 1/32 step is 0.94 samples.
    h.engine.prepare (100.0, 8192);
    h.settings.tempo = 400.0f;
    h.session->current.tracks[0].speed = 5;
    h.engine.auditionMask = 1;
    h.processBlock (16);
    ASSERT_EQ (h.events.size(), 2u);
    EXPECT_EQ (h.events[1].sample - h.events[0].sample, 1);
}

TEST (SequencerEngineNoteOffs, StopEndsSoundingNotesAtSampleZero)
{
    EngineHarness h;
    h.session->current.tracks[0].steps[4].length = 200; // the kick on beat 1 lasts two steps
    h.engine.running = true;
    h.run (26000, 500);

    h.engine.running = false;
    const auto written = h.processBlock (500);
    ASSERT_FALSE (written.empty());
    for (const auto& e : written)
    {
        EXPECT_FALSE (e.on);
        EXPECT_EQ (e.sample, 26000);
    }
    EXPECT_TRUE (h.processBlock (500).empty());

    // Starting again plays from beat 0.
    h.engine.running = true;
    const auto restart = noteOns (h.processBlock (500));
    EXPECT_EQ (h.engine.blockStartBeat, 0.0);
    ASSERT_FALSE (restart.empty());
    for (const auto& e : restart)
        EXPECT_EQ (e.sample, h.samplesDone - 500);

    stopAndDrain (h);
    EXPECT_EQ (findNoteOffFault (h.events), "");
}

TEST (SequencerEngineNoteOffs, HostJumpEndsSoundingNotesBeforeAnythingElse)
{
    EngineHarness h;
    h.settings.hostSync = true;
    h.host.hostPpqValid = true;
    h.host.hostPlaying = true;
    h.host.hostBpm = 120.0;
    h.host.hostPpq = 2.0; // the host starts at beat 2: step 8 plays first
    h.followHost = true;
    h.session->current.tracks[0].steps[8].length = 200;

    const auto start = noteOns (h.processBlock (512));
    EXPECT_EQ (h.engine.blockStartBeat, 2.0);
    ASSERT_FALSE (start.empty());
    EXPECT_EQ (start[0].note, 36);

    h.run (3000, 512);
    h.host.hostPpq += 10.0 / 24000.0; // drift of 10 samples: the engine keeps its own count
    EXPECT_TRUE (h.processBlock (512).empty());

    h.host.hostPpq = 0.0; // the host loops back to beat 0, where four tracks hit
    const auto jump = h.processBlock (512);
    const int64_t blockStart = h.samplesDone - 512;
    ASSERT_EQ (jump.size(), 5u);
    EXPECT_EQ (describe (jump[0]), describe ({ blockStart, false, 36, 1, 0 })); // the long kick of beat 2
    for (size_t i = 1; i < jump.size(); ++i)
        EXPECT_TRUE (jump[i].on && jump[i].sample == blockStart) << describe (jump[i]);
    EXPECT_EQ (h.engine.blockStartBeat, 0.0);

    stopAndDrain (h);
    EXPECT_EQ (findNoteOffFault (h.events), "");
}

TEST (SequencerEngineNoteOffs, The257thSoundingNoteEndsInItsOwnBlock)
{
    EngineHarness h;
    h.settings.midiKeysMode = 2;
    Pattern& p = h.session->current;
    for (int t = 0; t < trackCount; ++t)
    {
        p.tracks[t].key = 0;
        p.tracks[t].note = 127; // no incoming note below picks a track by its note
        p.tracks[t].channel = static_cast<uint8_t> (t + 1);
        p.tracks[t].speed = 0; // notes last half a beat: 12,000 samples
    }

    // Five blocks of 64 distinct notes on five channels: 320 notes at once.
    for (int b = 0; b < 5; ++b)
    {
        h.engine.selectedTrack = b;
        std::vector<IncomingMidi> incoming;
        for (int i = 0; i < 64; ++i)
            incoming.push_back (noteOnAt (i, 32 + i));
        const auto written = h.processBlock (64, incoming);
        const auto ons = noteOns (written);
        ASSERT_EQ (ons.size(), 64u);
        if (b < 4)
        {
            EXPECT_EQ (written.size(), 64u);
        }
        else
        {
            // The list holds 256: every further note gets its note-off at once, at the block's end.
            EXPECT_EQ (written.size(), 128u);
            for (const auto& e : written)
                if (!e.on)
                {
                    EXPECT_EQ (e.sample, h.samplesDone - 1);
                }
        }
    }
    EXPECT_EQ (h.engine.numActiveNotes, SequencerEngine::maxActiveNotes);

    stopAndDrain (h);
    EXPECT_EQ (findNoteOffFault (h.events), "");
    EXPECT_EQ (h.engine.numActiveNotes, 0);
}

TEST (SequencerEngineNoteOffs, ReprepareWhileNotesSoundEndsThemInTheNextBlock)
{
    EngineHarness h;
    h.engine.auditionMask = 0xFFFF;
    h.processBlock (256);
    const auto sounding = static_cast<size_t> (h.engine.numActiveNotes);
    ASSERT_GT (sounding, 0u);
    h.engine.prepare (44100.0, 8192);
    const auto written = h.processBlock (256);
    EXPECT_EQ (written.size(), sounding);
    for (const auto& e : written)
        EXPECT_TRUE (!e.on && e.sample == 256);
    EXPECT_EQ (findNoteOffFault (h.events), "");
}

// Transport starts, stops, host jumps, tempo changes, scene switches, auditions and played
// notes at random, in blocks of every size: the note stream stays well formed.
TEST (SequencerEngineNoteOffs, RandomLifeKeepsOneNoteOffPerNoteOn)
{
    std::mt19937 rng (1234);
    auto chance = [&] (int percent) { return static_cast<int> (rng() % 100) < percent; };
    auto below = [&] (int n) { return static_cast<int> (rng() % static_cast<unsigned> (n)); };

    EngineHarness h;
    h.settings.midiKeysMode = 2;
    h.engine.recordArmed = true;
    for (int slot = 0; slot < 3; ++slot)
    {
        h.session->scenes[slot] = h.session->current;
        for (auto& track : h.session->scenes[slot].tracks)
        {
            track.speed = static_cast<uint8_t> (below (6));
            track.length = static_cast<uint8_t> (1 + below (64));
            for (auto& step : track.steps)
            {
                step.on = chance (40) ? 1 : 0;
                step.length = static_cast<uint8_t> (5 + below (250));
                step.repeats = static_cast<uint8_t> (below (9));
                step.shift = static_cast<int8_t> (below (101) - 50);
            }
        }
        h.session->sceneStored[slot] = 1;
    }

    for (int block = 0; block < 3000; ++block)
    {
        if (chance (2))
            h.engine.running = !h.engine.running;
        if (chance (3))
            h.settings.tempo = static_cast<float> (10 + below (420)); // beyond both limits too
        if (chance (2))
            h.engine.pendingScene = below (4) - 1;
        if (chance (3))
            h.engine.auditionMask = static_cast<int32_t> (rng() & 0xFFFF);
        if (chance (2))
        {
            h.settings.hostSync = !h.settings.hostSync;
            h.host.hostPpqValid = true;
            h.host.hostPlaying = chance (70);
            h.followHost = true;
        }
        if (chance (2))
            h.host.hostPpq = below (64) * 0.25; // a host jump (or a small one) while synced
        h.host.hostBpm = h.settings.tempo;
        h.engine.selectedTrack = below (16);

        const int size = chance (10) ? 1 + below (8192) : 1 + below (700);
        std::vector<IncomingMidi> incoming;
        for (int i = below (4); i > 0; --i)
            incoming.push_back (noteOnAt (below (size), 20 + below (80), 1 + below (127)));
        h.processBlock (size, incoming);
    }

    h.settings.hostSync = false;
    stopAndDrain (h);
    EXPECT_GT (noteOns (h.events).size(), 1000u);
    EXPECT_EQ (findNoteOffFault (h.events), "");
    EXPECT_EQ (h.engine.numActiveNotes, 0);
}
