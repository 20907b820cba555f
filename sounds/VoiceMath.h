#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

// Small pure functions shared by the voice core and every renderer. Single precision throughout.

constexpr float voicePi = 3.1415927f;
constexpr float voiceTwoPi = 6.2831855f;

// ln(1000): a decay envelope multiplied by exp(-decayLog / samples) falls by 60 dB in that many samples.
constexpr float decayLog = 6.9078f;
constexpr float minDecaySeconds = 0.0004f;
constexpr float clickDecaySeconds = 0.004f; // the click of the analog, FM and wavetable kinds

// Per-sample multiplier of a decay envelope that falls to one thousandth in `seconds`.
inline float decayCoefficient (float seconds, float sampleRate) noexcept
{
    return std::exp (-decayLog / (std::max (seconds, minDecaySeconds) * sampleRate));
}

// Nearest integer, halves to the even neighbour (2.5 gives 2, 3.5 gives 4).
inline int nearest (float x) noexcept
{
    return juce::roundToInt (x);
}

// Frequency ratio of an interval in semitones.
inline float semitoneRatio (float semitones) noexcept
{
    return std::exp2 (semitones / 12.0f);
}

// Odd rational saturator: 1 at x = 3, flat beyond the clamp at 4.5 (about 1.0161).
inline float softClip (float x) noexcept
{
    x = std::clamp (x, -4.5f, 4.5f);
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// Polynomial band-limited step correction at phase t (0..1) for phase increment dt.
inline float polyBlep (float t, float dt) noexcept
{
    if (t < dt)
    {
        const float u = t / dt;
        return 2.0f * u - u * u - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

// One sample of waveform 0 sine, 1 triangle, 2 saw, anything else pulse, at phase t (0..1).
inline float oscillatorValue (int32_t waveform, float t, float dt, float pulseWidth) noexcept
{
    switch (waveform)
    {
    case 0:
        return std::sin (voiceTwoPi * t);
    case 1:
        if (t < 0.25f)
            return 4.0f * t;
        if (t < 0.75f)
            return 2.0f - 4.0f * t;
        return 4.0f * t - 4.0f;
    case 2:
        return 2.0f * t - 1.0f - polyBlep (t, dt);
    default:
    {
        float t2 = t + 1.0f - pulseWidth;
        if (t2 >= 1.0f)
            t2 -= 1.0f;
        return (t < pulseWidth ? 1.0f : -1.0f) + polyBlep (t, dt) - polyBlep (t2, dt);
    }
    }
}
