#pragma once

// Plays built-in voices in tests the way the sequencer engine does: trigger, then chunks of 32
// samples, each an updateParameters (decay scale 1, attack 0) followed by render.

#include "sounds/SoundDef.h"
#include "sounds/Voice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace voicerender
{
constexpr double testSampleRate = 48000.0;

// One note as the engine starts it.
struct Note
{
    const SoundDef* sound = nullptr;
    float params[soundParamCount]{}; // after the sound's macros
    float frequency = 100.0f;        // Hz
    float velocityGain = 1.0f;
    float gateSeconds = 0.0f; // 0: one-shot
    uint32_t seed = 1;
};

inline bool isGatedCategory (SoundCategory category)
{
    return category == SoundCategory::bass || category == SoundCategory::synth;
}

// A note of def at its base frequency with the parameters its stored macro positions give,
// velocity gain 1 and the given gate.
inline Note noteOf (const SoundDef& def, float gateSeconds = 0.0f)
{
    Note note;
    note.sound = &def;
    applySoundMacros (def, def.macros[0].value, def.macros[1].value, def.macros[2].value, note.params);
    note.frequency = def.baseFrequency;
    note.gateSeconds = gateSeconds;
    return note;
}

// The note the engine starts for a full-velocity step of a table sound at its reference pitch:
// velocity gain scaled by the sound's loudness; bass and synth sounds held for gateSeconds
// (limited to 0.02..2 s like the engine), every other category a one-shot.
inline Note engineNote (int soundIndex, float gateSeconds = 0.25f)
{
    const SoundDef& def = getSoundDef (soundIndex);
    Note note = noteOf (def, isGatedCategory (def.category) ? std::clamp (gateSeconds, 0.02f, 2.0f) : 0.0f);
    note.velocityGain = getSoundLoudness (soundIndex);
    return note;
}

inline void startNote (Voice& voice, const Note& note)
{
    voice.trigger (*note.sound, note.velocityGain, note.seed);
}

// Adds numSamples of voice into out in engine chunks. Like the engine, a voice that ends still
// gets its parameter updates for the remaining chunks but renders nothing more.
inline void renderChunks (Voice& voice, const Note& note, float* out, int numSamples,
                          int chunkSamples = voiceChunkSize)
{
    for (int start = 0; start < numSamples; start += chunkSamples)
    {
        voice.updateParameters (note.params, note.frequency, 1.0f, 0.0f, note.gateSeconds);
        if (voice.active && voice.sound != nullptr)
            voice.render (out + start, std::min (numSamples - start, chunkSamples));
    }
}

struct RenderedNote
{
    std::vector<float> samples;
    int endSample =
        -1; // samples rendered when the voice was first seen inactive after a chunk; -1: still active
};

// Renders a fresh voice playing note for at most maxSamples, stopping at the chunk after
// which the voice has ended.
inline RenderedNote renderNote (const Note& note, int maxSamples, double sampleRate = testSampleRate)
{
    auto voice = std::make_unique<Voice>();
    voice->prepare (sampleRate);
    startNote (*voice, note);

    RenderedNote result;
    result.samples.assign (static_cast<size_t> (maxSamples), 0.0f);
    for (int start = 0; start < maxSamples; start += voiceChunkSize)
    {
        renderChunks (*voice, note, result.samples.data() + start,
                      std::min (maxSamples - start, voiceChunkSize));
        if (!voice->active)
        {
            result.endSample = std::min (start + voiceChunkSize, maxSamples);
            result.samples.resize (static_cast<size_t> (result.endSample));
            break;
        }
    }
    return result;
}

inline float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max (peak, std::abs (s));
    return peak;
}
} // namespace voicerender
