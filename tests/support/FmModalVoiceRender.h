#pragma once

#include "sounds/SoundDef.h"
#include "sounds/Voice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Plays one note on a real Voice the way the sequencer engine does: the note's parameters are
// the definition's with its stored macro positions applied, and every chunk of 32 samples is one
// Voice::updateParameters (decay scale 1, attack 0, the note's gate) followed by Voice::render.
namespace voicerender
{
constexpr int chunkSize = voiceChunkSize; // as the engine renders
constexpr double defaultSampleRate = 48000.0;

// Gate time the engine gives a note of this sound: bass and synth sounds hold for the note's
// length (0.02 to 2 s), everything else is a one-shot.
inline float gateSecondsFor (const SoundDef& def, float lengthSeconds)
{
    const bool gated = def.category == SoundCategory::bass || def.category == SoundCategory::synth;
    return gated ? std::clamp (lengthSeconds, 0.02f, 2.0f) : 0.0f;
}

struct NoteSettings
{
    float frequency = 0.0f; // Hz; 0 plays the sound's base frequency
    float gateSeconds = 0.0f;
    float velocityGain = 1.0f;
    uint32_t seed = 1;
    double sampleRate = defaultSampleRate;
};

// One started note. It keeps its own copy of the definition, which its voice points to, so it
// can be neither copied nor moved.
class VoiceNote
{
public:
    VoiceNote (const SoundDef& soundDef, const NoteSettings& settings)
        : def (soundDef)
        , frequency (settings.frequency > 0.0f ? settings.frequency : def.baseFrequency)
        , gateSeconds (settings.gateSeconds)
    {
        applySoundMacros (def, def.macros[0].value, def.macros[1].value, def.macros[2].value, params);
        voice.prepare (settings.sampleRate);
        voice.trigger (def, settings.velocityGain, settings.seed);
    }

    VoiceNote (const VoiceNote&) = delete;
    VoiceNote& operator= (const VoiceNote&) = delete;

    // One engine chunk: adds count (at most chunkSize) samples into out.
    void renderChunk (float* out, int count)
    {
        voice.updateParameters (params, frequency, 1.0f, 0.0f, gateSeconds);
        if (voice.active && voice.sound != nullptr)
            voice.render (out, count);
    }

    // Renders chunk after chunk until the voice ends or maxSamples have been rendered. Returns the
    // output up to the end of the last chunk rendered.
    std::vector<float> renderUntilEnd (int maxSamples)
    {
        std::vector<float> out;
        out.reserve (static_cast<size_t> (maxSamples));
        while (voice.active && static_cast<int> (out.size()) < maxSamples)
        {
            const int start = static_cast<int> (out.size());
            const int count = std::min (chunkSize, maxSamples - start);
            out.resize (static_cast<size_t> (start + count), 0.0f);
            renderChunk (out.data() + start, count);
        }
        return out;
    }

    // Renders exactly count samples (silence once the voice has ended).
    std::vector<float> renderSamples (int count)
    {
        std::vector<float> out (static_cast<size_t> (count), 0.0f);
        for (int start = 0; start < count; start += chunkSize)
            renderChunk (out.data() + start, std::min (chunkSize, count - start));
        return out;
    }

    const SoundDef def;
    Voice voice;
    float params[soundParamCount]{};
    float frequency;
    float gateSeconds;
};

inline float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float s : samples)
        peak = std::max (peak, std::abs (s));
    return peak;
}

inline bool allFinite (const std::vector<float>& samples)
{
    return std::all_of (samples.begin(), samples.end(), [] (float s) { return std::isfinite (s); });
}
} // namespace voicerender
