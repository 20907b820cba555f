#pragma once

#include "sounds/SoundDef.h"
#include "sounds/Voice.h"

#include <cstdint>

// The two built-in voices of one track, so that a new note can start while the previous one
// releases, and what each voice needs for its per-chunk parameter updates.
// Audio thread only: triggered under the session lock, rendered after it is released.
struct TrackVoices
{
    static constexpr int count = 2;

    Voice voice[count];
    int32_t activeVoice = 0;                // the voice of the last note
    int32_t startOffset[count]{};           // sample of the current block at which each voice starts
    float params[count][soundParamCount]{}; // synthesis parameters after the macros
    float noteFrequency[count]{};           // Hz
    float gateSeconds[count]{};             // hold time of bass and synth notes, else 0
};
