#pragma once

#include "core/StepScheduler.h"

#include <cstdint>
#include <vector>

// Hits as MIDI notes in whole ticks, for the offline sink. Message thread.

struct TickNote
{
    int32_t onTick = 0;
    int32_t offTick = 0; // after onTick
    int32_t track = 0;
    int32_t note = 0;
    int32_t velocity = 1;
    int32_t channel = 1;
};

// The hits, in the order the scheduler emitted them, as notes that end the way the live engine
// ends them: at their own end (start + length, cut at endBeat) or at the next strike of the same
// note and channel on any track, whichever comes first. Every time is rounded to a tick once,
// before anything is paired, so no fraction of a tick can put a note's end after the strike that
// ends it. A note that would last no tick is left out: a strike that another of the same note and
// channel follows within the same tick (of such strikes the last in the hits' order sounds on),
// and a strike that rounds to the tick of endBeat. The notes keep the hits' order.
std::vector<TickNote> notesInTicks (const std::vector<StepEvent>& hits, int32_t ticksPerBeat, double endBeat);
