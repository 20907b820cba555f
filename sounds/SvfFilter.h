#pragma once

#include "sounds/VoiceMath.h"

#include <algorithm>
#include <cmath>

// The three outputs of one filter step.
struct SvfOutput
{
    float low;
    float band;
    float high;
};

// Two-integrator state-variable filter in trapezoidal (zero-delay feedback) form.
// The coefficients are written only by setFilterCoefficients, once per chunk.
struct SvfFilter
{
    float ic1eq = 0.0f; // integrator states
    float ic2eq = 0.0f;
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 2.0f; // damping: 2 - 1.98 x resonance

    SvfOutput process (float x) noexcept
    {
        const float d = x - ic2eq;
        const float band = a1 * ic1eq + a2 * d;
        const float low = ic2eq + a2 * ic1eq + a3 * d;
        ic1eq = 2.0f * band - ic1eq;
        ic2eq = 2.0f * low - ic2eq;
        return { low, band, x - k * band - low };
    }

    void clearState() noexcept
    {
        ic1eq = 0.0f;
        ic2eq = 0.0f;
    }
};

// Cutoff in Hz is kept within 10 Hz .. 0.49 x sampleRate, resonance within 0..1.
inline void setFilterCoefficients (SvfFilter& filter, float cutoff, float resonance,
                                   float sampleRate) noexcept
{
    cutoff = std::min (std::max (cutoff, 10.0f), 0.49f * sampleRate);
    const float g = std::tan (voicePi * cutoff / sampleRate);
    filter.k = 2.0f - 1.98f * std::clamp (resonance, 0.0f, 1.0f);
    filter.a1 = 1.0f / (1.0f + g * (g + filter.k));
    filter.a2 = g * filter.a1;
    filter.a3 = g * filter.a2;
}
