#pragma once
#include "sounds/Wavetable.h"
#include <cstdint>
#include <functional>
#include <memory>

// Procedural wavetables: 16 shapes x 8 variants, band-limited with the FFT. Everything here
// allocates and runs FFTs: call it from the bank thread (or the thread creating the bank), never
// from the audio thread.

// Fills one cleared frame of 2048 samples for a morph position (0..31).
using WavetableFrameFunction = std::function<void (int morphPosition, float* frame)>;

// Amplitude or phase (radians) of one harmonic (1-based).
using HarmonicFunction = std::function<double (int harmonic)>;

// Builds a whole Wavetable: for each morph position, the frame function's cycle (NaN and infinity
// read as 0) without its DC, in 8 band-limited levels scaled by one gain so that level 0 peaks
// at exactly 1 (or all zero when level 0 is silent).
std::unique_ptr<Wavetable> buildWavetableSlot (const WavetableFrameFunction& frameFunction);

// Writes (formula shapes) or adds into (additive shapes) the 2048 samples of one frame of shape
// 0..15 in variant 0..7 at morph position 0..31. A shape outside 0..15 leaves the frame untouched.
void generateWavetableFrame (int shape, int variant, int morphPosition, float* frame);

// Sine (morph 0) to triangle (1/3) to rising saw (2/3) to square (1), at phase 0 <= p < 1.
double morphShape (double phase, double morph);

// Adds sum over n = 1..min(count, 1023) of (2 A(n) / 2048) sin(2 pi n i / 2048 + phase(n)) to
// the 2048 samples of frame. amplitude(n) is called before phase(n) for each n, in ascending n;
// phase may be empty (all phases 0). Uses an FFT object owned by the calling thread.
void addHarmonics (float* frame, int count, const HarmonicFunction& amplitude, const HarmonicFunction& phase);

// 48-bit linear congruential generator: advances state and returns a draw in [0, 1).
double nextUniform (std::uint64_t& state);
