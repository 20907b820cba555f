#include "sounds/Voice.h"

#include "sounds/VoiceMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

// Modal kind: physical-style percussion and plucked or blown tones. Drum, bar, plate, bell and
// shaker are banks of up to 12 two-pole resonators, struck by a filtered impulse and noise burst
// (the shaker by random grains); string and tube are a delay-line loop with a low-pass in it,
// excited by a noise burst. High-passed noise can be added on top.

namespace
{
constexpr int stringModel = 4;
constexpr int tubeModel = 5;
constexpr int shakerModel = 6;
constexpr int shakerRow = 4;
constexpr int shakerModeCount = 6;

constexpr float noiseResonance = 0.1f;
constexpr float minNoiseCutoff = 100.0f;    // Hz, before keytracking
constexpr float peakFollowerFall = 0.9995f; // per sample
constexpr float silentPeak = 0.0002f;       // below this (in release) the note has died away

// Frequency ratios of the modes to the note, per model (drum, bar, plate, bell), then the shaker's.
constexpr float modeRatios[5][modalModeCount] = {
    { 1.0f, 1.593f, 2.136f, 2.296f, 2.653f, 2.918f, 3.156f, 3.501f, 3.6f, 3.652f, 4.06f, 4.154f },
    { 1.0f, 2.756f, 5.404f, 8.933f, 13.34f, 18.64f, 24.81f, 31.87f, 39.81f, 48.63f, 58.33f, 68.92f },
    { 1.0f, 1.47f, 1.98f, 2.23f, 2.67f, 3.14f, 3.38f, 3.93f, 4.29f, 4.71f, 5.23f, 5.87f },
    { 0.5f, 1.0f, 1.2f, 1.5f, 2.0f, 2.5f, 2.67f, 3.0f, 4.0f, 5.33f, 6.67f, 8.0f },
    { 1.0f, 1.31f, 1.72f, 2.09f, 2.7f, 3.2f, 3.9f, 4.4f, 5.1f, 5.9f, 6.6f, 7.3f },
};

// Chunk-rate values shared by both paths, parameters already clamped.
struct ModalChunk
{
    int model;
    float frequency;     // Hz: the note moved by the pitch envelope as it stands at the chunk start
    float damping;       // 0..1
    float decaySeconds;  // T: ring time of the modes and the loop
    float noiseShare;    // 0..1: how much of the strike is noise rather than impulse
    float exciterDecay;  // per sample
    float exciterSmooth; // one-pole low-pass coefficient of the exciter
    float pitchDecay;    // per sample
    float noiseLevel;
    float noiseDecay; // per sample
};

// Resonator path: drum, bar, plate, bell and shaker.
void renderResonators (Voice& v, float* out, int32_t count, const ModalChunk& c) noexcept
{
    const bool shaker = c.model == shakerModel;
    const int modes = shaker ? shakerModeCount : std::clamp (nearest (v.params[13]), 1, modalModeCount);
    const float* ratios = modeRatios[shaker ? shakerRow : c.model];
    const float inharmonicity = std::clamp (v.params[2], 0.0f, 1.5f);
    const float strike = std::clamp (v.params[6], 0.02f, 0.5f);
    const float tilt = std::clamp (v.params[14], 0.0f, 1.3f);
    const float density = std::clamp (v.params[15], 0.0f, 1.5f);
    const float nyquistLimit = 0.45f * v.sampleRate;

    for (int j = 0; j < modes; ++j)
    {
        const float ratio = ratios[j];
        const float stretched = shaker ? (ratio - 1.0f) * (inharmonicity + 0.4f) + 1.0f
                                       : std::pow (ratio, 0.25f * inharmonicity + 1.0f);
        if (stretched * c.frequency > nyquistLimit)
        {
            v.modeInput[j] = v.modeA1[j] = v.modeA2[j] = v.modeGain[j] = 0.0f;
            continue;
        }
        // With damping, higher modes die faster; the shaker's grains ring only briefly.
        const float seconds = shaker ? (1.0f - c.damping) * 0.02f + 0.004f
                                     : c.decaySeconds / (3.0f * c.damping * (stretched - ratios[0]) + 1.0f);
        const float radius = decayCoefficient (std::max (seconds, 0.002f), v.sampleRate);
        const float w = voiceTwoPi * stretched * c.frequency / v.sampleRate;
        v.modeA2[j] = radius * radius;
        v.modeA1[j] = 2.0f * radius * std::cos (w);
        v.modeInput[j] = std::sin (w);

        // Tilt darkens the higher modes; striking at a node leaves a mode nearly silent.
        const float weight =
            shaker ? 1.0f : std::abs (std::sin (static_cast<float> (j + 1) * voicePi * strike)) + 0.15f;
        v.modeGain[j] = std::pow (static_cast<float> (j + 1), -(1.3f - tilt) * 1.2f) * weight;
    }
    const float outputScale = shaker ? 0.8f : 0.9f;
    const float energyDecay = decayCoefficient (c.decaySeconds, v.sampleRate);
    const float grainRate = 48000.0f / v.sampleRate * (0.09f * density + 0.004f); // per sample at full energy

    SvfFilter& noiseFilter = v.filters[voiceNoiseFilter];
    for (int32_t i = 0; i < count; ++i)
    {
        const float gain = v.advanceEnvelope();
        if (!v.active)
            return;

        float x = 0.0f;
        if (shaker)
        {
            if (v.unitDraw() < v.shakerEnergy * grainRate)
                x = v.bipolarDraw() * v.shakerEnergy * 0.9f;
            if (v.envStage == envStageRelease)
                v.shakerEnergy *= energyDecay;
        }
        else
        {
            // A noise burst plus, on the first sample only, an impulse; both through a low-pass.
            float strikeSignal = v.bipolarDraw() * c.noiseShare * v.exciterEnv * 0.5f;
            if (v.exciterSamples > 0)
            {
                strikeSignal += (1.0f - c.noiseShare) * 3.0f;
                --v.exciterSamples;
            }
            v.exciterEnv *= c.exciterDecay;
            v.exciterLowpass = c.exciterSmooth * v.exciterLowpass + (1.0f - c.exciterSmooth) * strikeSignal;
            x = v.exciterLowpass;
        }

        float sum = 0.0f;
        for (int j = 0; j < modes; ++j)
        {
            const float y = x * v.modeInput[j] + v.modeA1[j] * v.modeY1[j] - v.modeA2[j] * v.modeY2[j];
            v.modeY2[j] = v.modeY1[j];
            v.modeY1[j] = y;
            sum += y * v.modeGain[j];
        }
        sum *= outputScale;

        if (c.noiseLevel > 0.0f)
        {
            sum += noiseFilter.process (v.bipolarDraw() * c.noiseLevel * v.noiseEnv).high;
            v.noiseEnv *= c.noiseDecay;
        }

        out[i] += sum * gain;
        v.peakFollower = std::max (v.peakFollower * peakFollowerFall, std::abs (sum));
        v.pitchEnv *= c.pitchDecay;
    }

    if (v.envStage == envStageRelease && v.peakFollower < silentPeak && (!shaker || v.shakerEnergy < 0.001f))
        v.active = false;
}

// Loop path: string and tube, a delay line closed through a low-pass. The tube's loop is half as
// long and inverting, which gives the same pitch with odd harmonics only.
void renderLoop (Voice& v, float* out, int32_t count, const ModalChunk& c) noexcept
{
    jassert (static_cast<int> (v.buffer.size()) == delayLineSize); // sized by Voice::prepare

    const bool tube = c.model == tubeModel;
    const float loopSamples = v.sampleRate / c.frequency * (tube ? 0.5f : 1.0f);
    // Shortened by about the delay of the loop low-pass (which grows with damping), so that the
    // loop stays close to the note.
    const float delay =
        std::clamp (loopSamples - 0.5f - 0.45f * c.damping, 2.0f, static_cast<float> (delayLineSize - 4));
    // Gain per pass so that the tone falls by 60 dB in the decay time.
    const float passGain = std::exp (-decayLog * loopSamples / (v.sampleRate * c.decaySeconds));
    const float loopGain = tube ? -passGain : passGain;
    const float lowpass = std::clamp (0.9f * c.damping, 0.0f, 0.95f);

    float* line = v.buffer.data();
    SvfFilter& noiseFilter = v.filters[voiceNoiseFilter];
    for (int32_t i = 0; i < count; ++i)
    {
        const float gain = v.advanceEnvelope();
        if (!v.active)
            return;

        // The string is excited by one period of noise, the tube by a fading breath.
        float excitation = 0.0f;
        if (v.exciterSamples > 0)
        {
            --v.exciterSamples;
            v.exciterLowpass =
                c.exciterSmooth * v.exciterLowpass + (1.0f - c.exciterSmooth) * v.bipolarDraw();
            const float level = tube ? 0.6f * v.exciterEnv : 1.0f;
            v.exciterEnv *= c.exciterDecay;
            excitation = level * v.exciterLowpass * 1.6f;
        }

        // Read delay samples behind the write position. A position a hair below 0 rounds to
        // delayLineSize itself once wrapped, so both taps are masked.
        float readPosition = static_cast<float> (v.writeIndex) - delay;
        if (readPosition < 0.0f)
            readPosition += static_cast<float> (delayLineSize);
        const int whole = static_cast<int> (readPosition);
        const float fraction = readPosition - static_cast<float> (whole);
        const float a = line[whole & delayLineMask];
        const float b = line[(whole + 1) & delayLineMask];
        float s = a + (b - a) * fraction;

        s = s * (1.0f - lowpass) + lowpass * v.loopLowpass;
        v.loopLowpass = s;

        const float y = s * loopGain + excitation;
        line[v.writeIndex] = y;
        v.writeIndex = (v.writeIndex + 1) & delayLineMask;

        float o = 0.7f * y;
        if (c.noiseLevel > 0.0f)
        {
            o += noiseFilter.process (v.bipolarDraw() * c.noiseLevel * v.noiseEnv * 0.6f).high;
            v.noiseEnv *= c.noiseDecay;
        }

        out[i] += o * gain;
        v.peakFollower = std::max (v.peakFollower * peakFollowerFall, std::abs (y));
        v.pitchEnv *= c.pitchDecay;
    }

    if (v.envStage == envStageRelease && v.exciterSamples <= 0 && v.peakFollower < silentPeak)
        v.active = false;
}
} // namespace

void Voice::renderModal (float* out, int32_t count) noexcept
{
    ModalChunk c;
    c.model = std::clamp (nearest (params[0]), 0, shakerModel);
    c.frequency = noteFrequency * semitoneRatio (params[8] * pitchEnv);
    c.damping = std::clamp (params[1], 0.0f, 1.0f);
    c.decaySeconds = std::max (decayScale * params[7], 0.01f);
    c.noiseShare = std::clamp (params[3], 0.0f, 1.0f);
    c.exciterDecay = decayCoefficient (std::max (params[5], 0.002f), sampleRate);
    // Exciter brightness: low-pass cutoff 200 Hz x 2^(6.5 x brightness), 200 Hz to about 18 kHz.
    const float brightness = std::clamp (params[4], 0.0f, 1.0f);
    c.exciterSmooth = std::exp (-voiceTwoPi * 200.0f * std::exp2 (6.5f * brightness) / sampleRate);
    c.pitchDecay = decayCoefficient (params[9], sampleRate);
    c.noiseLevel = std::clamp (params[10], 0.0f, 2.0f);
    c.noiseDecay = decayCoefficient (decayScale * params[11], sampleRate);

    // The noise keytracks the note itself, not the pitch envelope.
    setFilterCoefficients (filters[voiceNoiseFilter], std::max (params[12], minNoiseCutoff) * keytrackRatio(),
                           noiseResonance, sampleRate);

    if (c.model == stringModel || c.model == tubeModel)
        renderLoop (*this, out, count, c);
    else
        renderResonators (*this, out, count, c);
}
