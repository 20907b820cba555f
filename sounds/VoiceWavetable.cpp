#include "sounds/VoiceWavetable.h"

#include "sounds/Voice.h"
#include "sounds/VoiceMath.h"
#include "sounds/WavetableBank.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
constexpr int lastMorphPosition = wavetableMorphPositions - 1;
constexpr int lastBandLimitLevel = wavetableLevels - 1;
constexpr float lastReadPhase = 0.999999f; // keeps the sample position inside the cycle
constexpr float noiseHighPassResonance = 0.1f;

// Frames (m, L) and (m + 1, L) are one morph position, that is wavetableLevels frames, apart.
constexpr std::ptrdiff_t morphStride = wavetableLevels * wavetableFrameStride;

// One frame read at phase t (0..1), interpolated between neighbouring samples.
float readFrame (const float* frame, float t)
{
    const float x = static_cast<float> (wavetableCycleLength) * std::min (t, lastReadPhase);
    const int k = std::clamp (static_cast<int> (x), 0, wavetableCycleLength - 1);
    const float fk = x - static_cast<float> (k);
    return frame[k] + (frame[k + 1] - frame[k]) * fk;
}

// The table read at t, blended between the two morph frames around the position.
float readMorphed (const float* level0, int m, int m2, float fm, float t)
{
    const float a = readFrame (level0 + m * morphStride, t);
    if (fm <= 0.0f)
        return a;
    const float b = readFrame (level0 + m2 * morphStride, t);
    return a + (b - a) * fm;
}

// Advances a phase in cycles by inc, wrapping at 1.
void advancePhase (double& phase, float inc)
{
    phase += inc;
    if (phase >= 1.0)
        phase -= std::floor (phase);
}
} // namespace

int wavetableBandLimitLevel (float noteFrequency, float pitchSemitones, float fold, float sampleRate)
{
    // Folding spreads the wave's top harmonic out to about 2 x fold + 1 times its frequency.
    const float highest =
        semitoneRatio (std::max (pitchSemitones, 0.0f)) * noteFrequency * (2.0f * fold + 1.0f);
    const float harmonicRoom = wavetableHighestFraction * sampleRate / std::max (highest, 1.0f);

    for (int level = 0; level < lastBandLimitLevel; ++level)
        if (static_cast<float> (wavetableTopHarmonic (level)) <= harmonicRoom)
            return level;
    return lastBandLimitLevel;
}

// Audio thread. One bank look-up per chunk; the bank never waits and hands out slot 0 while the
// requested slot is being built.
void Voice::renderWavetable (float* out, int32_t count) noexcept
{
    const float pitchDepth = params[4]; // semitones at pitchEnv 1
    const float morphPosition = params[1];
    const float morphAmount = params[2]; // may be negative
    const float subLevel = std::clamp (params[7], 0.0f, 1.5f);
    const float noiseLevel = std::clamp (params[8], 0.0f, 2.0f);
    const float fold = std::clamp (params[11], 0.0f, 2.0f);
    const float foldGain = 3.0f * fold + 1.0f;
    const float detune = std::clamp (params[12], 0.0f, 1.0f);
    const float decimator = std::clamp (params[13], 0.0f, 0.98f);
    const float heldShare = 1.0f - decimator;
    // Steps per 48 kHz sample; the floor keeps a held value at most about 333 samples long.
    const float decimatorRate = 48000.0f / sampleRate * std::max (heldShare * heldShare * heldShare, 0.003f);
    const float phaseDistortion = std::clamp (params[14], 0.0f, 1.5f);
    const float clickLevel = std::max (params[15], 0.0f);

    const float pitchCoefficient = decayCoefficient (params[5], sampleRate);
    const float morphCoefficient = decayCoefficient (params[3], sampleRate);
    const float ampCoefficient = decayCoefficient (decayScale * params[6], sampleRate);
    const float noiseCoefficient = decayCoefficient (decayScale * params[9], sampleRate);
    const float clickCoefficient = decayCoefficient (clickDecaySeconds, sampleRate);

    SvfFilter& noiseFilter = filters[voiceNoiseFilter];
    setFilterCoefficients (noiseFilter, std::max (params[10], 100.0f) * keytrackRatio(),
                           noiseHighPassResonance, sampleRate);

    // The pitch envelope only falls within a chunk, so its start gives the chunk's highest pitch.
    const int level = wavetableBandLimitLevel (noteFrequency, pitchDepth * pitchEnv, fold, sampleRate);
    const Wavetable& table = *bw::getWavetable (nearest (params[0]));
    const float* level0 = table.data() + wavetableFrameOffset (0, level); // frame (0, level)

    const float sampleTime = 1.0f / sampleRate;

    for (int32_t i = 0; i < count; ++i)
    {
        const float gain = advanceEnvelope();
        if (!active)
            return;

        const float frequency = pitchedFrequency (pitchDepth);
        const float inc = frequency * sampleTime;
        advancePhase (phase[0], inc);

        float t = static_cast<float> (phase[0]);
        if (phaseDistortion > 0.0f)
        {
            t += std::sin (voiceTwoPi * t) * 0.16f * phaseDistortion; // bends the read, not the clock
            t -= std::floor (t);
        }

        const float position = std::clamp (morphEnv * morphAmount + morphPosition, 0.0f, 1.0f);
        const float morph = static_cast<float> (lastMorphPosition) * position;
        const int m = static_cast<int> (morph);
        const int m2 = std::min (m + 1, lastMorphPosition);
        const float fm = morph - static_cast<float> (m);

        float a = readMorphed (level0, m, m2, fm, t);

        if (detune > 0.0f)
        {
            advancePhase (reader2Phase, (1.0f + 0.012f * detune) * inc);
            const float a2 = readMorphed (level0, m, m2, fm, static_cast<float> (reader2Phase));
            a = (a + a2) * 0.62f; // the beating pair at about the level of one reader
        }

        if (fold > 0.0f)
            a = std::sin (foldGain * a * voicePi * 0.5f);

        if (subLevel > 0.0f)
        {
            advancePhase (subPhase, inc * 0.5f);
            a += std::sin (voiceTwoPi * static_cast<float> (subPhase)) * subLevel;
        }

        a *= ampEnv;

        if (noiseLevel > 0.0f)
        {
            const float w = bipolarDraw();
            a += noiseFilter.process (w * noiseLevel * noiseEnv).high;
        }

        a += clickLevel * clickEnv;

        if (decimator > 0.0f)
        {
            decimatorPhase += decimatorRate;
            if (decimatorPhase >= 1.0f)
            {
                decimatorPhase -= 1.0f;
                heldSample = a;
            }
            else
            {
                a = heldSample;
            }
        }

        out[i] += a * gain;

        pitchEnv *= pitchCoefficient;
        morphEnv *= morphCoefficient;
        clickEnv *= clickCoefficient;
        if (envStage == envStageRelease)
        {
            ampEnv *= ampCoefficient;
            noiseEnv *= noiseCoefficient;
        }
    }

    // The click does not keep a note alive.
    const float remaining = ampEnv + (noiseLevel > 0.0f ? noiseEnv : 0.0f);
    if (envStage == envStageRelease && remaining < inaudibleLevel)
        active = false;
}
