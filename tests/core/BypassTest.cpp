/*
 * Checks what bypassing does to sounding notes, audio, the transport and memory use. The fixture's
 * block() runs one block through the processor and updates a tally of notes left on, which the
 * helpers and tests read afterwards. Two tests first play until a note hangs over a block
 * boundary, bypass, and compare the tally and output; the last calls the processor directly to
 * count allocations.
 */
#include "core/StepwrightProcessor.h"
#include "support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

// The host's bypass through processBlockBypassed, as JUCE's VST3 client calls it: real processor,
// real AudioBuffer and MidiBuffer blocks.

namespace
{
// 10 ms at 48 kHz, so 100 blocks make a second.
constexpr int blockSize = 480;
constexpr double sampleRate = 48000.0;

using NoteKey = std::pair<int, int>; // channel, note

class Bypass : public ::testing::Test
{
protected:
    Bypass()
    {
        processor.prepareToPlay (sampleRate, blockSize);
        processor.engine.running = true;
    }

    // One block, bypassed or not, with the given MIDI coming in; returns what goes out and keeps
    // count of the notes left sounding.
    juce::MidiBuffer block (bool bypassed, const juce::MidiBuffer& incoming = {})
    {
        juce::MidiBuffer midi (incoming);
        audio.setSize (2, blockSize, false, false, true);
        // Starts from a non-zero level, so that a peak of 0 proves the processor wrote silence and
        // did not just leave the buffer alone.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, blockSize);
        if (bypassed)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);

        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            const NoteKey key{ message.getChannel(), message.getNoteNumber() };
            // JUCE reports a note-on with velocity 0 as a note-off, so it lowers the tally. The
            // check for more than 0 keeps a stray note-off from hiding a later hanging note.
            if (message.isNoteOn())
                ++sounding[key];
            else if (message.isNoteOff() && sounding[key] > 0)
                --sounding[key];
        }
        return midi;
    }

    int soundingNotes() const
    {
        int count = 0;
        for (const auto& [key, n] : sounding)
            count += n;
        return count;
    }

    float peak() const { return audio.getMagnitude (0, blockSize); }

    bool anyVoiceActive() const
    {
        for (const auto& track : processor.engine.voices)
            for (const auto& voice : track.voice)
                if (voice.active)
                    return true;
        return false;
    }

    // Plays until at least one MIDI note sounds across the block boundary.
    void playUntilNotesSound()
    {
        // Gives up after 2 seconds of audio, so a silent engine fails the test and does not hang
        // it.
        for (int b = 0; b < 200 && soundingNotes() == 0; ++b)
            block (false);
        ASSERT_GT (soundingNotes(), 0);
    }

    StepwrightProcessor processor;
    juce::AudioBuffer<float> audio;
    std::map<NoteKey, int> sounding;
};

TEST_F (Bypass, EndsEverySoundingNoteAtOnceAndPassesTheHostsMidiThrough)
{
    playUntilNotesSound();
    ASSERT_TRUE (anyVoiceActive());

    juce::MidiBuffer incoming;
    incoming.addEvent (juce::MidiMessage::noteOn (3, 60, (juce::uint8)99), 7);
    incoming.addEvent (juce::MidiMessage::controllerEvent (3, 1, 64), 20);
    // Taken before the bypassed block, because block() changes the tally.
    const int soundingBefore = soundingNotes();
    const auto out = block (true, incoming);

    // With N notes sounding, N note-offs and the host's one note-on leave N - N + 1 = 1.
    EXPECT_EQ (soundingNotes(), 1) << "only the host's own note-on is left"; // 60 on channel 3
    int noteOffs = 0;
    std::vector<juce::MidiMessage> passed;
    for (const auto event : out)
    {
        const auto message = event.getMessage();
        if (message.isNoteOff())
        {
            ++noteOffs;
            // Every note-off comes at the very start of the block, ahead of the host's events at 7
            // and 20.
            EXPECT_EQ (event.samplePosition, 0);
        }
        else
        {
            passed.push_back (message);
            EXPECT_EQ (event.samplePosition, message.isNoteOn() ? 7 : 20);
        }
    }
    EXPECT_EQ (noteOffs, soundingBefore);
    ASSERT_EQ (passed.size(), 2u);
    EXPECT_TRUE (passed[0].isNoteOn() && passed[0].getNoteNumber() == 60 && passed[0].getVelocity() == 99);
    EXPECT_TRUE (passed[1].isController() && passed[1].getControllerValue() == 64);

    // Silent within the first bypassed block already: no tail or fade is allowed.
    EXPECT_EQ (peak(), 0.0f);
    EXPECT_FALSE (anyVoiceActive());
    EXPECT_FALSE (processor.engine.playing.load());
}

TEST_F (Bypass, AddsNothingWhileBypassedAndResumesAsAfterAStop)
{
    playUntilNotesSound();
    // This block carries the note-offs, so it stays outside the loop below, which demands empty
    // MIDI output.
    block (true);
    ASSERT_EQ (soundingNotes(), 0);

    for (int b = 0; b < 300; ++b) // 3 seconds: every track would have played
    {
        const auto out = block (true);
        EXPECT_TRUE (out.isEmpty()) << "block " << b;
        EXPECT_EQ (peak(), 0.0f) << "block " << b;
    }

    // Back on: the internal transport starts again from the top, as after a stop.
    const auto out = block (false);
    // Only a restart from the top puts the first step's kick exactly on sample 0; a transport that
    // had kept counting could be anywhere in the pattern.
    bool kickAtZero = false;
    for (const auto event : out)
    {
        const auto message = event.getMessage();
        kickAtZero = kickAtZero || (message.isNoteOn() && message.getNoteNumber() == 36 &&
                                    message.getChannel() == 1 && event.samplePosition == 0);
    }
    EXPECT_TRUE (kickAtZero);
    EXPECT_GT (peak(), 0.0f);
    EXPECT_TRUE (processor.engine.playing.load());
}

TEST_F (Bypass, BypassedBlocksAllocateNothing)
{
    playUntilNotesSound();
    juce::MidiBuffer midi;
    // Reserved before the trap exists, so that writing the note-offs needs no new memory.
    midi.ensureSize (4096);
    juce::AudioBuffer<float> buffer (2, blockSize);
    // The first block has notes to end, the later ones do not, so both paths are measured.
    for (int b = 0; b < 3; ++b)
    {
        midi.clear();
        const AllocationTrap trap;
        // Called without block(), whose MIDI copy and map entries could allocate and be counted
        // too.
        processor.processBlockBypassed (buffer, midi);
        EXPECT_EQ (trap.count(), 0) << "block " << b;
    }
}
} // namespace
