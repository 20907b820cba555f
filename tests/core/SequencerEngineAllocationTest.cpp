#include "core/EngineHarness.h"

#include "support/AllocationTrap.h"

#include <gtest/gtest.h>

namespace
{
// One bar of everything the engine does on the audio thread: all tracks with built-in sounds,
// played and recorded MIDI keys, auditions and a scene switch.
long playBusyBar (EngineHarness& h, bool trapped, int block)
{
    long allocations = 0;
    const int numBlocks = 96000 / block; // one bar at 120 BPM
    for (int b = 0; b < numBlocks; ++b)
    {
        h.midi.clear();
        h.midi.addEvent (juce::MidiMessage::noteOn (1, 40 + b % 50, static_cast<juce::uint8> (90)),
                         b % block);
        h.midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);
        if (b % 50 == 7)
            h.engine.auditionMask = 0xFFFF;
        if (b == numBlocks / 2)
            h.engine.pendingScene = 0;

        PlayContext ctx = h.host;
        ctx.numSamples = block;
        ctx.midi = &h.midi;
        ctx.left = h.audio.getWritePointer (0);
        ctx.right = h.audio.getWritePointer (1);
        if (trapped)
        {
            AllocationTrap trap;
            h.engine.process (ctx, h.settings);
            allocations += trap.count();
        }
        else
        {
            h.engine.process (ctx, h.settings);
        }
    }
    return allocations;
}
} // namespace

TEST (SequencerEngineAllocation, ProcessAllocatesNothingAfterWarmUp)
{
    EngineHarness h;
    h.settings.builtInSounds = true;
    h.settings.midiKeysMode = 2;
    h.engine.recordArmed = true;
    h.engine.running = true;
    h.session->scenes[0] = h.session->current;
    h.session->sceneStored[0] = 1;
    for (int t = 0; t < trackCount; ++t)
    {
        Track& track = h.session->current.tracks[t];
        track.sound = static_cast<uint8_t> (t * 3); // kinds of every renderer
        for (int i = 0; i < 16; i += 2)
        {
            track.steps[i].on = 1;
            track.steps[i].repeats = static_cast<uint8_t> (1 + (t + i) % 8); // many starts per block
        }
    }

    // From blocks of one sample, where voices render a chunk blocks ahead of the mix, to blocks
    // that start hundreds of voices.
    for (const int block : { 1, 480, 4096 })
    {
        playBusyBar (h, false, block); // warm-up: the MIDI buffer grows to what a bar needs
        EXPECT_EQ (playBusyBar (h, true, block), 0) << "blocks of " << block;
        EXPECT_EQ (playBusyBar (h, true, block), 0) << "blocks of " << block;
        EXPECT_EQ (h.engine.activeScene, 0);
    }
}
