#pragma once

// Helpers of the wavetable renderer (Voice::renderWavetable) that are worth reaching on their own.

// Frequencies a chunk may reach are kept below this fraction of the sample rate.
constexpr float wavetableHighestFraction = 0.45f;

// The band-limit level (0..7) of the wavetable a chunk reads: the fullest level whose top harmonic
// stays at or below 0.45 x sampleRate at the chunk's highest frequency, which is the note raised by
// the pitch envelope (pitchSemitones counts only when positive) and widened by the wave folder's
// extra harmonics (fold 0..2). Level 7 when even that one is too full. Pure; realtime-safe.
int wavetableBandLimitLevel (float noteFrequency, float pitchSemitones, float fold, float sampleRate);
