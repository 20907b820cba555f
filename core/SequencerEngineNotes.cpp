// SequencerEngine: the MIDI notes it writes. Note-ons of a block are collected as they are
// started and written in time order once the block's notes are all known, each with the
// note-offs it causes, so that every note and channel reads on, off, on, off... in the buffer,
// whatever order the notes were started in.

#include "core/SequencerEngine.h"

#include <algorithm>
#include <bitset>

namespace
{
constexpr uint8_t noteOnStatus = 0x90;
constexpr uint8_t noteOffStatus = 0x80;
constexpr double maxNoteSamples = 1 << 30;

uint8_t midiChannelBits (uint8_t channel)
{
    return static_cast<uint8_t> (channel - 1);
}

// One bit per MIDI note and channel.
using NoteSet = std::bitset<128 * 16>;

size_t noteKey (uint8_t note, uint8_t channel)
{
    return static_cast<size_t> (note) * 16 + midiChannelBits (channel);
}
} // namespace

void SequencerEngine::noteOn (int32_t sampleOffset, int32_t track, int32_t note, int32_t velocity,
                              int32_t channel, double lengthSamples, bool builtInSounds)
{
    jassert (track >= 0 && track < trackCount);
    const int pos = juce::jlimit (0, blockSize - 1, sampleOffset);
    const auto midiNote = static_cast<uint8_t> (juce::jlimit (0, 127, note));
    const auto midiChannel = static_cast<uint8_t> (juce::jlimit (1, 16, channel));
    const double length = juce::jlimit (0.0, maxNoteSamples, lengthSamples);

    if (midi != nullptr)
    {
        if (numPendingNoteOns == maxPendingNoteOns)
            writePendingNoteOns(); // a block this crowded is written in parts
        const int end = pos + std::max (static_cast<int> (length + roundingToleranceSamples), 1);
        pendingNoteOns[numPendingNoteOns] = {
            pos,      numPendingNoteOns, end,
            midiNote, midiChannel,       static_cast<uint8_t> (juce::jlimit (0, 127, velocity))
        };
        ++numPendingNoteOns;
    }

    ++triggerCount[track];

    if (builtInSounds && session != nullptr)
        noteVoiceStart (track, midiNote, velocity, length, pos);
}

void SequencerEngine::allNotesOff()
{
    for (int i = 0; i < numActiveNotes; ++i)
        sendNoteOff (0, activeNotes[i].note, activeNotes[i].channel);
    numActiveNotes = 0;
}

void SequencerEngine::writeBlockNotes()
{
    endCarriedNotesDue();
    writePendingNoteOns();
    advanceNotes();
}

// Notes of earlier blocks that end in this one get their note-offs first, before any note-on of
// the same sample. A note struck again in this block before its end is left to that note-on,
// which ends it there.
void SequencerEngine::endCarriedNotesDue()
{
    NoteSet struck;
    for (int i = 0; i < numPendingNoteOns; ++i)
        struck.set (noteKey (pendingNoteOns[i].note, pendingNoteOns[i].channel));

    for (int i = 0; i < numActiveNotes;)
    {
        const ActiveNote& n = activeNotes[i];
        const bool due = n.samplesLeft < blockSize;
        if (due && (!struck.test (noteKey (n.note, n.channel)) ||
                    n.samplesLeft <= firstStrikePosition (n.note, n.channel)))
        {
            sendNoteOff (std::max (n.samplesLeft, 0), n.note, n.channel);
            removeActiveNote (i); // the last entry moves here: look at index i again
        }
        else
        {
            ++i;
        }
    }
}

int SequencerEngine::firstStrikePosition (uint8_t note, uint8_t channel) const
{
    int first = blockSize;
    for (int i = 0; i < numPendingNoteOns; ++i)
        if (pendingNoteOns[i].note == note && pendingNoteOns[i].channel == channel)
            first = std::min (first, pendingNoteOns[i].position);
    return first;
}

void SequencerEngine::writePendingNoteOns()
{
    // std::sort allocates nothing; the arrival order breaks ties, so the sort is stable.
    std::sort (pendingNoteOns, pendingNoteOns + numPendingNoteOns,
               [] (const auto& a, const auto& b)
               { return a.position != b.position ? a.position < b.position : a.order < b.order; });

    for (int i = 0; i < numPendingNoteOns; ++i)
    {
        const PendingNoteOn& p = pendingNoteOns[i];
        endSameNote (p.note, p.channel, p.position);
        sendNoteOn (p.position, p.note, p.channel, p.velocity);
        if (numActiveNotes < maxActiveNotes)
            activeNotes[numActiveNotes++] = { p.end, p.note, p.channel };
        else
            sendNoteOff (std::min (p.end, blockSize - 1), p.note, p.channel); // list full: ends at once
    }
    numPendingNoteOns = 0;
}

// Notes that end in this block get their note-offs, after the block's note-ons; the others
// count down to the next block.
void SequencerEngine::advanceNotes()
{
    for (int i = 0; i < numActiveNotes;)
    {
        ActiveNote& n = activeNotes[i];
        if (n.samplesLeft < blockSize)
        {
            sendNoteOff (std::max (n.samplesLeft, 0), n.note, n.channel);
            removeActiveNote (i);
        }
        else
        {
            n.samplesLeft -= blockSize;
            ++i;
        }
    }
}

// A sounding note of the same number and channel ends where the new one starts, or at its own
// end when that comes first. The list holds at most one such note: every note-on ends the last.
void SequencerEngine::endSameNote (uint8_t note, uint8_t channel, int pos)
{
    for (int i = 0; i < numActiveNotes; ++i)
    {
        const ActiveNote& n = activeNotes[i];
        if (n.note == note && n.channel == channel)
        {
            sendNoteOff (juce::jlimit (0, pos, n.samplesLeft), note, channel);
            removeActiveNote (i);
            return;
        }
    }
}

void SequencerEngine::sendNoteOn (int pos, uint8_t note, uint8_t channel, uint8_t velocity)
{
    const uint8_t bytes[] = { static_cast<uint8_t> (noteOnStatus | midiChannelBits (channel)), note,
                              velocity };
    midi->addEvent (bytes, 3, pos);
}

void SequencerEngine::sendNoteOff (int pos, uint8_t note, uint8_t channel)
{
    if (midi == nullptr)
        return;
    const uint8_t bytes[] = { static_cast<uint8_t> (noteOffStatus | midiChannelBits (channel)), note, 0 };
    midi->addEvent (bytes, 3, pos);
}

void SequencerEngine::removeActiveNote (int index)
{
    activeNotes[index] = activeNotes[--numActiveNotes];
}
