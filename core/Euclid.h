#pragma once

// Whether step e is a pulse of the euclidean rhythm of `pulses` hits over `length` steps, the
// first hit on step rotation mod length. Hits are spread as evenly as integer steps allow;
// steps at or beyond the length are never hits, and pulses >= length fills the whole length.
constexpr bool isEuclidPulse (int step, int length, int pulses, int rotation)
{
    if (step >= length || length <= 0 || pulses <= 0)
        return false;
    if (pulses >= length)
        return true;
    const int offset = ((step - rotation) % length + length) % length;
    return (pulses * offset) % length < pulses;
}
