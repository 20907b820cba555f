#pragma once

#include "sounds/SoundDef.h"
#include "sounds/Voice.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

// Plays a voice the way the sequencer engine does: chunks of voiceChunkSize samples, each one
// Voice::updateParameters (the note's parameters after the macros, its frequency, decay scale 1,
// attack 0 and its gate time) followed by Voice::render, which adds into the buffer.

using NoteParams = std::array<float, soundParamCount>;

// The parameters a note of def plays: its own with its macros at their stored knob positions.
inline NoteParams noteParams (const SoundDef& def)
{
    float params[soundParamCount];
    applySoundMacros (def, def.macros[0].value, def.macros[1].value, def.macros[2].value, params);
    NoteParams out;
    std::copy (std::begin (params), std::end (params), out.begin());
    return out;
}

// The gate time the engine gives a note of noteSeconds: bass and synth sounds hold for it,
// within 0.02..2 s; every other sound is a one-shot.
inline float engineGateSeconds (const SoundDef& def, float noteSeconds)
{
    const bool gated = def.category == SoundCategory::bass || def.category == SoundCategory::synth;
    return gated ? std::clamp (noteSeconds, 0.02f, 2.0f) : 0.0f;
}

// Renders count samples of an already started voice into out, adding. Returns the samples up to
// the end of the chunk in which the voice switched off, or count when it is still active.
inline int renderVoice (Voice& voice, const NoteParams& params, float noteFrequency, float gateSeconds,
                        float* out, int count)
{
    float chunkParams[soundParamCount];
    std::copy (params.begin(), params.end(), chunkParams);
    for (int s = 0; s < count; s += voiceChunkSize)
    {
        voice.updateParameters (chunkParams, noteFrequency, 1.0f, 0.0f, gateSeconds);
        if (voice.active && voice.sound != nullptr)
            voice.render (out + s, std::min (voiceChunkSize, count - s));
        if (!voice.active)
            return std::min (s + voiceChunkSize, count);
    }
    return count;
}

struct RenderedNote
{
    std::vector<float> samples; // maxSamples long; zero after the note ended
    int renderedSamples = 0;    // up to the end of the chunk in which the note ended
    bool ended = false;         // the voice switched itself off within maxSamples
};

struct NoteSetup
{
    float noteFrequency = 0.0f; // Hz; 0 plays the sound's base frequency
    float gateSeconds = 0.0f;
    float velocityGain = 1.0f;
    uint32_t seed = 1;
    double sampleRate = 48000.0;
};

// One note of def on a fresh voice, rendered for at most maxSamples or until it ends.
inline RenderedNote renderNote (const SoundDef& def, int maxSamples, const NoteSetup& setup = {})
{
    Voice voice;
    voice.prepare (setup.sampleRate);
    voice.trigger (def, setup.velocityGain, setup.seed);

    RenderedNote note;
    note.samples.assign (static_cast<std::size_t> (maxSamples), 0.0f);
    const float frequency = setup.noteFrequency > 0.0f ? setup.noteFrequency : def.baseFrequency;
    note.renderedSamples =
        renderVoice (voice, noteParams (def), frequency, setup.gateSeconds, note.samples.data(), maxSamples);
    note.ended = !voice.active;
    return note;
}
