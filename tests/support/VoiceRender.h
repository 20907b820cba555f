#pragma once

#include "sounds/SoundDef.h"
#include "sounds/Voice.h"
#include "sounds/VoiceMath.h"
#include "sounds/WavetableBank.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

// Plays one note of a built-in sound on a real Voice the way the sequencer engine does: the note's
// parameters are the definition's with its stored macro positions applied, and every chunk of
// voiceChunkSize samples is one Voice::updateParameters (decay scale 1, attack 0, the note's gate)
// followed by Voice::render, which adds into the buffer.
namespace voicerender
{
constexpr double defaultSampleRate = 48000.0;

struct NoteSettings
{
    float frequency = 0.0f;   // Hz; 0 plays the sound's base frequency
    float gateSeconds = 0.0f; // 0: a one-shot
    float velocityGain = 1.0f;
    uint32_t seed = 1;
    double sampleRate = defaultSampleRate;
};

// The gate the engine gives a note of noteSeconds: bass and synth sounds hold for it (0.02 to
// 2 s), every other sound is a one-shot.
inline float engineGateSeconds (const SoundDef& def, float noteSeconds)
{
    const bool gated = def.category == SoundCategory::bass || def.category == SoundCategory::synth;
    return gated ? std::clamp (noteSeconds, 0.02f, 2.0f) : 0.0f;
}

// How the engine starts a full-velocity note of noteSeconds of table sound soundIndex at its
// reference pitch: velocity gain scaled by the sound's loudness, the engine's gate.
inline NoteSettings engineNoteSettings (int soundIndex, float noteSeconds)
{
    NoteSettings settings;
    settings.gateSeconds = engineGateSeconds (getSoundDef (soundIndex), noteSeconds);
    settings.velocityGain = getSoundLoudness (soundIndex);
    return settings;
}

// One started note. It keeps its own copy of the definition, which its voice points to, so it
// can be neither copied nor moved and a caller's temporary definition is safe to pass.
class VoiceNote
{
public:
    explicit VoiceNote (const SoundDef& soundDef, const NoteSettings& settings = {})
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

    // One engine chunk: adds count (at most voiceChunkSize) samples into out.
    void renderChunk (float* out, int count)
    {
        voice.updateParameters (params, frequency, 1.0f, 0.0f, gateSeconds);
        voice.render (out, count);
    }

    // Adds up to count samples into out, chunk after chunk, and stops once the voice has ended.
    // Returns the samples up to the end of the chunk in which it ended, or count if it still plays.
    int renderInto (float* out, int count)
    {
        for (int start = 0; start < count; start += voiceChunkSize)
        {
            if (!voice.active)
                return start;
            renderChunk (out + start, std::min (voiceChunkSize, count - start));
        }
        return count;
    }

    // Exactly count samples, silent once the voice has ended.
    std::vector<float> renderSamples (int count)
    {
        std::vector<float> out (static_cast<size_t> (count), 0.0f);
        renderInto (out.data(), count);
        return out;
    }

    // At most maxSamples: the output up to the end of the chunk in which the voice ended.
    std::vector<float> renderUntilEnd (int maxSamples)
    {
        std::vector<float> out (static_cast<size_t> (maxSamples), 0.0f);
        out.resize (static_cast<size_t> (renderInto (out.data(), maxSamples)));
        return out;
    }

    const SoundDef def;
    Voice voice;
    float params[soundParamCount]{}; // after the macros
    float frequency;                 // Hz
    float gateSeconds;
};

// The bank slot a wavetable note reads: its first parameter, rounded and clamped as the voice does.
inline int wavetableSlotOf (const VoiceNote& note)
{
    return std::clamp (nearest (note.params[0]), 0, bw::bankSlotCount - 1);
}

// Waits (bounded: the bank thread is low priority on a shared machine) until the bank hands out
// the slot's own table. Until then a voice on that slot sounds as slot 0, so two renders of one
// note could differ.
inline bool waitForSlot (int slot)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (slot != 0 && bw::getWavetable (slot) == bw::getWavetable (0))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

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
