#pragma once
#include <cstddef>
#include <vector>

// The table of one wavetable bank slot: 32 morph positions x 8 band-limit levels, each frame one
// cycle of 2048 samples plus a copy of its first sample, so a reader interpolating between
// samples i and i + 1 (i < 2048) never wraps. Level L holds harmonics 1 to 1024 >> L and no DC;
// the 8 levels of a morph position share one gain, which makes level 0 peak at exactly 1.
using Wavetable = std::vector<float>;

constexpr int wavetableMorphPositions = 32;
constexpr int wavetableLevels = 8;
constexpr int wavetableCycleLength = 2048;
constexpr int wavetableFrameStride = wavetableCycleLength + 1;
constexpr int wavetableSize = wavetableMorphPositions * wavetableLevels * wavetableFrameStride;

// Highest harmonic that band-limit level L (0..7) keeps.
constexpr int wavetableTopHarmonic (int level)
{
    return (wavetableCycleLength / 2) >> level;
}

// Index of sample 0 of frame (morphPosition, level).
constexpr std::size_t wavetableFrameOffset (int morphPosition, int level)
{
    return static_cast<std::size_t> ((morphPosition * wavetableLevels + level) * wavetableFrameStride);
}
