#pragma once

#include "sounds/SoundDef.h"
#include "sounds/Voice.h"

#include <cstdint>

// The two built-in voices of one track, so that a new note can start while the previous one
// releases, and what each voice needs for its per-chunk parameter updates.
// Audio thread only: started and rendered after the session lock is released.
struct TrackVoices
{
    static constexpr int count = 2;

    Voice voice[count];
    int32_t activeVoice = 0;                // the voice of the last note
    int32_t startOffset[count]{};           // sample of the block from which each voice sounds: that
                                            // of its start, kept while blocks do not render
    float params[count][soundParamCount]{}; // synthesis parameters after the macros
    float noteFrequency[count]{};           // Hz
    float gateSeconds[count]{};             // hold time of bass and synth notes, else 0

    // Each voice renders whole chunks from its own start, up to one chunk ahead of the mix, so that its
    // parameter updates fall on the same samples of its note whatever the host's block size.
    float chunk[count][voiceChunkSize]{};                        // the voice's current chunk
    int32_t chunkMixed[count]{ voiceChunkSize, voiceChunkSize }; // samples of it already mixed
};

// A note start of the current block for a track's built-in voice, noted while the session lock
// is held and played after it is released, at its own sample.
struct VoiceStart
{
    int32_t position = 0; // sample of the block
    int32_t order = 0;    // arrival in the block: keeps starts of one sample in the order started
    int32_t track = 0;
    int32_t sound = 0; // index into the sound table
    float noteFrequency = 0.0f;
    float gateSeconds = 0.0f;
    float velocityGain = 0.0f;
};
