#include "sounds/Voice.h"

#include "sounds/VoiceMath.h"

#include <algorithm>
#include <cmath>

// FM kind: four sine operators in one of six routings, self-feedback on operator 4 (and on
// operator 2 in algorithms 0 to 3), a decay envelope per operator, a pitch envelope, high-passed
// noise and a click.
//
//   algorithm  routing (a > b: a modulates b)   carriers
//   0          4 > 3 > 2 > 1                    1
//   1          3 and 4 > 2, 2 > 1               1
//   2          4 > 3, 3 and 2 > 1               1
//   3          2 > 1, 4 > 3                     1, 3
//   4          4 > 1, 2 and 3                   1, 2 and 3 at half
//   5          none                             1, 2, 3 and 4 at half

namespace
{
constexpr int fmLastAlgorithm = 5;
constexpr float fmMaxLevel = 12.0f;     // a modulator's level is its index in radians
constexpr float fmFeedbackScale = 1.4f; // feedback factor per unit of the feedback parameter
constexpr float noiseResonance = 0.1f;
constexpr float minNoiseCutoff = 100.0f; // Hz, before keytracking

float operatorRatio (float ratio) noexcept
{
    return ratio < 0.1f ? 0.1f : std::min (ratio, 32.0f);
}

// A self-modulating operator: its output, after which its memory moves halfway towards the
// enveloped output (a one-pole average that keeps the feedback from buzzing).
float feedbackSine (float angle, float& memory, float feedback, float envelope) noexcept
{
    const float out = std::sin (angle + memory * feedback);
    memory = (envelope * out + memory) * 0.5f;
    return out;
}
} // namespace

void Voice::renderFm (float* out, int32_t count) noexcept
{
    // Chunk set-up: everything the parameters decide.
    const int algorithm = std::clamp (nearest (params[0]), 0, fmLastAlgorithm);
    float ratio[fmOperatorCount];
    float level[fmOperatorCount];       // modulation index when modulating
    float carrierGain[fmOperatorCount]; // gain when heard: no carrier louder than full scale
    float opDecay[fmOperatorCount];
    for (int k = 0; k < fmOperatorCount; ++k)
    {
        ratio[k] = operatorRatio (params[1 + k]);
        level[k] = std::clamp (params[5 + k], 0.0f, fmMaxLevel);
        carrierGain[k] = std::min (level[k], 1.0f);
        opDecay[k] = decayCoefficient (params[9 + k] * decayScale, sampleRate);
    }
    const float feedback = fmFeedbackScale * std::clamp (params[13], 0.0f, 2.0f);
    const float pitchDepth = params[14]; // semitones
    const float pitchDecay = decayCoefficient (params[15], sampleRate);
    const float noiseLevel = std::clamp (params[16], 0.0f, 2.0f);
    const float noiseDecay = decayCoefficient (params[17] * decayScale, sampleRate);
    const float clickLevel = std::max (params[19], 0.0f);
    const float clickDecay = decayCoefficient (clickDecaySeconds, sampleRate);

    SvfFilter& noiseFilter = filters[voiceNoiseFilter];
    setFilterCoefficients (noiseFilter, std::max (params[18], minNoiseCutoff) * keytrackRatio(),
                           noiseResonance, sampleRate);

    const float* e = opEnv; // e[k]: envelope of operator k + 1, read as it decays
    for (int32_t i = 0; i < count; ++i)
    {
        const float gain = advanceEnvelope();
        if (!active)
            return;

        const float frequency = pitchedFrequency (pitchDepth);
        float angle[fmOperatorCount];
        for (int k = 0; k < fmOperatorCount; ++k)
        {
            opPhase[k] += ratio[k] * frequency / sampleRate;
            if (opPhase[k] >= 1.0)
                opPhase[k] -= std::floor (opPhase[k]);
            angle[k] = voiceTwoPi * static_cast<float> (opPhase[k]);
        }

        // Operator 4 feeds back on itself in every algorithm; r is its modulation.
        const float o4 = feedbackSine (angle[3], op4Feedback, feedback, e[3]);
        const float r = level[3] * o4 * e[3];

        float v = 0.0f;
        switch (algorithm)
        {
        case 0:
        {
            const float o3 = std::sin (angle[2] + r);
            const float o2 = feedbackSine (o3 * level[2] * e[2] + angle[1], op2Feedback, feedback, e[1]);
            const float o1 = std::sin (level[1] * o2 * e[1] + angle[0]);
            v = o1 * carrierGain[0] * e[0];
            break;
        }
        case 1:
        {
            const float o3 = std::sin (angle[2]);
            const float o2 = feedbackSine (o3 * level[2] * e[2] + angle[1] + r, op2Feedback, feedback, e[1]);
            const float o1 = std::sin (level[1] * o2 * e[1] + angle[0]);
            v = o1 * carrierGain[0] * e[0];
            break;
        }
        case 2:
        {
            const float o2 = feedbackSine (angle[1], op2Feedback, feedback, e[1]);
            const float o3 = std::sin (angle[2] + r);
            const float o1 = std::sin (o3 * level[2] * e[2] + level[1] * o2 * e[1] + angle[0]);
            v = o1 * carrierGain[0] * e[0];
            break;
        }
        case 3:
        {
            const float o2 = feedbackSine (angle[1], op2Feedback, feedback, e[1]);
            const float o1 = std::sin (level[1] * o2 * e[1] + angle[0]);
            const float o3 = std::sin (angle[2] + r);
            v = o1 * carrierGain[0] * e[0] + o3 * carrierGain[2] * e[2];
            break;
        }
        case 4:
        {
            const float o3 = std::sin (angle[2] + r);
            const float o2 = std::sin (angle[1] + r);
            const float o1 = std::sin (angle[0] + r);
            v = (o3 * carrierGain[2] * e[2] + o2 * carrierGain[1] * e[1]) * 0.5f + o1 * carrierGain[0] * e[0];
            break;
        }
        default: // 5: four sines side by side
            v = (std::sin (angle[2]) * carrierGain[2] * e[2] + std::sin (angle[1]) * carrierGain[1] * e[1] +
                 o4 * carrierGain[3] * e[3]) *
                    0.5f +
                std::sin (angle[0]) * carrierGain[0] * e[0];
            break;
        }

        if (noiseLevel > 0.0f)
            v += noiseFilter.process (bipolarDraw() * noiseLevel * noiseEnv).high;

        out[i] += (clickLevel * clickEnv + v) * gain;

        pitchEnv *= pitchDecay;
        clickEnv *= clickDecay;
        if (envStage == envStageRelease)
        {
            for (int k = 0; k < fmOperatorCount; ++k)
                opEnv[k] *= opDecay[k];
            noiseEnv *= noiseDecay;
        }
    }

    // End rule: only what is heard counts; the click and pure modulators do not.
    if (envStage == envStageRelease)
    {
        float audible = carrierGain[0] * e[0];
        if (noiseLevel > 0.0f)
            audible += noiseEnv;
        if (algorithm >= 3)
            audible += carrierGain[2] * e[2];
        if (algorithm >= 4)
            audible += carrierGain[1] * e[1];
        if (algorithm == 5)
            audible += carrierGain[3] * e[3];
        if (audible < inaudibleLevel)
            active = false;
    }
}
