#pragma once

#include <cstdint>

// The engine's records of the MIDI notes it writes.

// A MIDI note that has been sent and waits for its note-off.
struct ActiveNote
{
    int32_t samplesLeft = 0; // samples from the current block's start to the note-off
    uint8_t note = 0;
    uint8_t channel = 1; // 1..16, as the note-on was sent
};

// A note-on of the current block, held until the block's notes are all known so that they are
// written in time order (they are started in another order: played keys, auditions, steps).
struct PendingNoteOn
{
    int32_t position = 0; // sample of the block
    int32_t order = 0;    // arrival in the block: keeps notes of one sample in the order started
    int32_t end = 0;      // sample of the block at which it ends, after position
    uint8_t note = 0;
    uint8_t channel = 1;
    uint8_t velocity = 0;
};
