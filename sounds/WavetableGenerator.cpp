/*
 * Turns a shape, variant and morph position into one cycle of samples, and the cycles of a slot
 * into a band-limited table. generateWavetableFrame picks a formula per shape: some overwrite the
 * frame through writeSamples, the others give amplitudes and phases to addHarmonics, which adds
 * into it, so the frame must arrive cleared. buildWavetableSlot clears it, calls the frame
 * function for each morph position, then filters and scales the result in the frequency domain.
 * Random shapes take their seeds from the variant, one also from the morph position, so a rebuilt
 * slot gets the same draws.
 */
#include "sounds/WavetableGenerator.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int fftOrder = 11;
constexpr int fftSize = 1 << fftOrder;
static_assert (fftSize == wavetableCycleLength, "one FFT frame is one cycle");
constexpr int spectrumFloats = 2 * fftSize; // bins 0..2047 as interleaved real and imaginary parts
constexpr int nyquistBin = fftSize / 2;
// Stops one below bin 1024, where a sine of phase 0 is zero at every sample point.
constexpr int maxAdditiveHarmonic = nyquistBin - 1;
constexpr float silenceThreshold = 1.0e-9f;

constexpr int shapeCount = 16;
// WavetableBank.cpp splits slot numbers with its own constant of 8, so the two must agree: slot 29
// is shape 3, variant 5, and 16 shapes of 8 fill the 128 slots.
constexpr int variantCount = 8;
constexpr double pi = juce::MathConstants<double>::pi;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Vowel formant centres in Hz (F0, F1, F2), swept through by shape 2.
constexpr double formantRows[5][3] = {
    { 800, 1150, 2900 }, { 400, 1700, 2600 }, { 300, 2200, 3000 }, { 450, 800, 2830 }, { 325, 700, 2530 },
};

// Modulator ratio of shape 3, by variant.
constexpr double fmRatios[variantCount] = { 2, 3, 4, 5, 6, 7, 9, 11 };

// Organ drawbar levels 0..8 of shape 4, by variant; columns belong to drawbarHarmonics.
constexpr int drawbarCount = 9;
constexpr int drawbarHarmonics[drawbarCount] = { 1, 2, 3, 4, 6, 8, 10, 12, 16 };
constexpr int drawbarRows[variantCount][drawbarCount] = {
    { 8, 8, 8, 0, 0, 0, 0, 0, 0 }, { 8, 0, 8, 0, 8, 0, 0, 0, 8 }, { 6, 8, 4, 6, 0, 0, 0, 3, 0 },
    { 8, 8, 8, 8, 8, 8, 8, 8, 8 }, { 0, 8, 0, 8, 0, 8, 0, 8, 0 }, { 8, 3, 0, 0, 0, 0, 0, 0, 8 },
    { 4, 8, 8, 4, 0, 4, 0, 0, 0 }, { 8, 6, 4, 2, 6, 4, 2, 6, 8 },
};

// All exponent bits set: NaN or an infinity.
bool isNanOrInfinite (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    // A test on the bits still works where the compiler is allowed to assume that NaN never
    // occurs. 1.0f masks to 0x3f800000 and so counts as a number.
    return (bits & 0x7f800000u) == 0x7f800000u;
}

double frac (double x)
{
    return x - std::floor (x);
}

bool isOdd (int n)
{
    // False for negative odd numbers, as -3 % 2 is -1; callers pass variants from 0 and harmonics
    // from 1.
    return n % 2 == 1;
}

// Overwrites the cycle with sampleAt (p) for p = i / 2048.
template <typename SampleAtPhase>
void writeSamples (float* frame, SampleAtPhase&& sampleAt)
{
    for (int i = 0; i < wavetableCycleLength; ++i)
        frame[i] = static_cast<float> (sampleAt (i / static_cast<double> (wavetableCycleLength)));
}

// The additive shapes' FFT and spectrum, made for each frame. (Not a thread_local kept for the
// thread's life: a thread-local object with a destructor, made on the bank's build thread, left
// Windows builds with MinGW's static runtime hanging at exit, deleting the runtime's thread key.)
struct AdditiveScratch
{
    juce::dsp::FFT fft{ fftOrder };
    std::array<float, spectrumFloats> spectrum{};
};

void generateFormants (int v, double t, float* frame)
{
    const double f0 = 70.0 + 18.0 * v;
    const double r = 4.0 * t;
    // At t = 1, r is 4, and the clamp to 3 keeps j + 1 on the last row, which then gets the full
    // weight. At m = 8, r is about 1.03, so the centres lie 3 % of the way from row 1 to row 2.
    const int j = std::min (static_cast<int> (std::floor (r)), 3);
    double formants[3];
    for (int c = 0; c < 3; ++c)
        formants[c] = formantRows[j][c] + (formantRows[j + 1][c] - formantRows[j][c]) * (r - j);

    addHarmonics (frame, 200,
                  [&] (int n)
                  {
                      double peaks = 0.0;
                      for (int c = 0; c < 3; ++c)
                      {
                          const double x = (n * f0 - formants[c]) / (80.0 + 40.0 * c);
                          peaks += std::exp (-x * x) / (c + 1);
                      }
                      // The 0.015 / n term keeps a little of every harmonic between the peaks.
                      // With v = 0 and t = 0, harmonic 11 lies at 770 Hz, 30 below the first
                      // centre, and gets exp (-0.14), about 0.87, from that peak.
                      return 0.015 / n + peaks / std::sqrt (static_cast<double> (n));
                  },
                  {});
}

void generateDrawbars (int v, double t, float* frame)
{
    // The count 16 is the highest entry of drawbarHarmonics; a higher entry would stay silent
    // unless the count grew too. Harmonics 1 to 3 keep their level, the others go from 0.1 to 1.3
    // times theirs as t rises.
    addHarmonics (frame, 16,
                  [&] (int n)
                  {
                      for (int c = 0; c < drawbarCount; ++c)
                          if (drawbarHarmonics[c] == n)
                              return drawbarRows[v][c] / 8.0 * (n <= 3 ? 1.0 : 0.1 + 1.2 * t);
                      return 0.0;
                  },
                  {});
}

void generateRandomSpectrum (int v, int m, double t, float* frame)
{
    // The seed differs for every pair of v and m, so each morph position runs through its own
    // sequence of draws.
    std::uint64_t state = static_cast<std::uint64_t> (1234 + 101 * v + 7 * m);
    const double e = 1.8 - 1.5 * t;
    // addHarmonics asks for the amplitude before the phase, so the draws alternate u, u'.
    addHarmonics (
        frame, 600, [&] (int n) { return std::pow (1.0 / n, e) * (nextUniform (state) + 0.3); },
        [&] (int) { return twoPi * nextUniform (state); });
}

void generateSparseHarmonics (int v, double t, float* frame)
{
    // Seeded by the variant alone: the same harmonics are present at every morph position, and
    // only their slope changes, from exponent 1.2 to 0.2.
    std::uint64_t state = static_cast<std::uint64_t> (500 + v);
    std::array<double, 64> weights{};
    // The second draw happens only when the first exceeds 0.6, so about 40 % of the harmonics
    // remain. Drawing it every time would shift the sequence and change every variant.
    for (auto& w : weights)
        w = nextUniform (state) > 0.6 ? nextUniform (state) : 0.0;
    // Set after the loop so that the fundamental is present whatever was drawn, without disturbing
    // the draws for the others.
    weights[0] = 1.0;

    addHarmonics (
        frame, 64,
        [&] (int n) { return std::pow (1.0 / n, 1.2 - t) * weights[static_cast<std::size_t> (n - 1)]; }, {});
}

void generateRandomBlend (int v, double t, float* frame)
{
    // Each list has its own generator state, so the two can be filled in one loop. The second
    // falls off more slowly, which makes the sound brighter as t moves towards it.
    std::uint64_t firstState = static_cast<std::uint64_t> (900 + v);
    std::uint64_t secondState = static_cast<std::uint64_t> (1900 + v);
    std::array<double, 128> first{}, second{};
    for (std::size_t k = 0; k < first.size(); ++k)
    {
        first[k] = nextUniform (firstState) / (1.0 + 0.15 * static_cast<double> (k));
        second[k] = nextUniform (secondState) / (1.0 + 0.08 * static_cast<double> (k));
    }

    addHarmonics (frame, 128,
                  [&] (int n)
                  {
                      const auto k = static_cast<std::size_t> (n - 1);
                      return (1.0 - t) * first[k] + t * second[k];
                  },
                  {});
}
} // namespace

double nextUniform (std::uint64_t& state)
{
    constexpr std::uint64_t multiplier = 25214903917ull;
    constexpr std::uint64_t increment = 11;
    constexpr std::uint64_t mask48 = (std::uint64_t{ 1 } << 48) - 1;
    // The product may wrap at 64 bits without harm, because the mask keeps only the low 48, which
    // wrapping leaves intact.
    state = (state * multiplier + increment) & mask48;
    // A 48-bit state shifted by 16 fits 32 bits exactly, and dividing by 2^32 keeps the largest
    // draw below 1.
    return static_cast<double> (static_cast<std::uint32_t> (state >> 16)) / 4294967296.0;
}

double morphShape (double p, double morph)
{
    const double s = std::sin (twoPi * p);
    const double tri = p < 0.25 ? 4.0 * p : (p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0);
    const double saw = 2.0 * p - 1.0;
    const double sq = p < 0.5 ? 1.0 : -1.0;

    // Each third of the morph range blends two neighbouring waves. Morph 0.5 gives k = 1.5,
    // halfway from triangle to saw: at p = 0.25 that is 1 + (-0.5 - 1) * 0.5 = 0.25.
    const double k = 3.0 * morph;
    if (k < 1.0)
        return s + (tri - s) * k;
    if (k < 2.0)
        return tri + (saw - tri) * (k - 1.0);
    return saw + (sq - saw) * (k - 2.0);
}

void addHarmonics (float* frame, int count, const HarmonicFunction& amplitude, const HarmonicFunction& phase)
{
    const auto scratchOwner = std::make_unique<AdditiveScratch>();
    auto& scratch = *scratchOwner;
    float* spectrum = scratch.spectrum.data();
    std::fill (spectrum, spectrum + spectrumFloats, 0.0f);

    // Bin n = A (sin phi - j cos phi) makes the inverse transform's sample i
    // (2 A / 2048) sin (2 pi n i / 2048 + phi).
    const int harmonics = std::min (count, maxAdditiveHarmonic);
    // Starting at 1 leaves the DC bin at zero.
    for (int n = 1; n <= harmonics; ++n)
    {
        const double a = amplitude (n);
        // Calling an empty std::function throws, so an omitted phase is tested for first.
        const double phi = phase ? phase (n) : 0.0;
        spectrum[2 * n] = static_cast<float> (a * std::sin (phi));
        spectrum[2 * n + 1] = static_cast<float> (-a * std::cos (phi));
    }

    scratch.fft.performRealOnlyInverseTransform (spectrum);

    // The transform works in place and leaves the samples in the first 2048 of the 4096 floats.
    for (int i = 0; i < wavetableCycleLength; ++i)
        frame[i] += spectrum[i];
}

void generateWavetableFrame (int shape, int v, int m, float* frame)
{
    // v also indexes the ratio and drawbar tables, so an out-of-range value must stop here. The
    // frame then stays as it was, which buildWavetableSlot turns into silence.
    if (shape < 0 || shape >= shapeCount || v < 0 || v >= variantCount || m < 0 ||
        m >= wavetableMorphPositions)
        return;

    const double t = m / static_cast<double> (wavetableMorphPositions - 1);

    switch (shape)
    {
    case 0: // driven morph
    {
        const double g = 1.0 + 0.8 * v;
        // Dividing by tanh (g) maps a full-scale input of 1 back to 1 at every drive; g is at
        // least 1, so the divisor is never zero.
        const double norm = std::tanh (g);
        writeSamples (frame, [&] (double p) { return std::tanh (g * morphShape (p, t)) / norm; });
        break;
    }
    case 1: // pulse and saw
    {
        const double w = 0.5 - 0.46 * t;
        // Variant 0 is pure pulse in the base wave and variant 7 pure saw. Odd variants also mix
        // in a pulse half a cycle later.
        const double k = v / 7.0;
        auto pulse = [w] (double x) { return x < w ? 1.0 : -1.0; };
        writeSamples (frame,
                      [&] (double p)
                      {
                          const double base = k * (2.0 * p - 1.0) + (1.0 - k) * pulse (p);
                          return isOdd (v) ? 0.6 * base + 0.4 * pulse (frac (p + 0.5)) : base;
                      });
        break;
    }
    case 2:
        generateFormants (v, t, frame);
        break;
    case 3: // phase modulation
    {
        // The ratios are whole numbers, so both modulators complete full turns and the cycle joins
        // up at its end. At t = 0 the index is 0 and every variant is a plain sine.
        const double r = fmRatios[v];
        const double index = (5.0 + v) * t;
        writeSamples (frame,
                      [&] (double p)
                      {
                          const double x = twoPi * p;
                          return std::sin (x + index * std::sin (r * x) +
                                           0.35 * index * std::sin ((r + 2.0) * x));
                      });
        break;
    }
    case 4:
        generateDrawbars (v, t, frame);
        break;
    case 5: // resonant peak
    {
        const double centre = 1.0 + 60.0 * std::pow (t, 1.5);
        const double width = 0.05 * centre + 0.8 + 0.6 * v;
        addHarmonics (frame, 200,
                      [&] (int n)
                      {
                          const double x = (n - centre) / width;
                          return 1.6 * std::exp (-x * x) + 0.4 / n;
                      },
                      {});
        break;
    }
    case 6:
        generateRandomSpectrum (v, m, t, frame);
        break;
    case 7: // synced wave
    {
        const double k = 1.0 + (2.0 + 0.75 * v) * t;
        writeSamples (frame,
                      [&] (double p)
                      {
                          const double q = frac (p * k);
                          const double wave = isOdd (v) ? std::sin (twoPi * q) : 2.0 * q - 1.0;
                          // A k that is not whole cuts the inner wave off in mid-cycle. From
                          // variant 4 on, the half-sine window fades both ends to zero and hides
                          // that jump.
                          return v >= 4 ? wave * std::sin (pi * p) : wave;
                      });
        break;
    }
    case 8: // sine fold
    {
        const double g = 1.0 + (2.0 + 1.5 * v) * t;
        writeSamples (frame,
                      [&] (double p)
                      {
                          const double x = v < 4 ? std::sin (twoPi * p) : morphShape (p, 0.33);
                          // Up to g = 1 the sine only rounds the wave; beyond it the peaks fold
                          // back. With g = 3, x = 1 lands on sin (3 pi / 2) = -1.
                          return std::sin (x * g * pi / 2.0);
                      });
        break;
    }
    case 9: // stepped morph: quantised in time and in value
    {
        // Runs from 129 down to 3 as t rises. At 3, values snap to thirds: 0.5 * 3 = 1.5 rounds to
        // 2 and becomes 2/3.
        const double levels = std::pow (2.0, 7.0 - 6.0 * t) + 1.0;
        const double steps = 64.0 - 6.0 * v;
        writeSamples (frame,
                      [&] (double p)
                      {
                          const double x = std::floor (p * steps) / steps;
                          return std::round (morphShape (x, v / 7.0) * levels) / levels;
                      });
        break;
    }
    case 10: // windowed cosine sync
    {
        const double k = 1.0 + (4.0 + 2.0 * v) * t;
        writeSamples (frame,
                      [&] (double p)
                      {
                          const double window = isOdd (v) ? 1.0 - p : std::sin (pi * p);
                          return std::cos (twoPi * frac (p * k)) * window;
                      });
        break;
    }
    case 11:
        generateSparseHarmonics (v, t, frame);
        break;
    case 12: // odd and even balance
    {
        const double y = 0.6 + 0.2 * v;
        // The extra 0.5 keeps the fundamental alive at t = 1, where the odd harmonics are
        // otherwise gone.
        addHarmonics (frame, 300,
                      [&] (int n)
                      { return std::pow (1.0 / n, y) * (isOdd (n) ? 1.0 - t : t) + (n == 1 ? 0.5 : 0.0); },
                      {});
        break;
    }
    case 13: // comb
    {
        // Harmonics vanish where n * x is half of an odd number: at t = 0, x is 0.02 and the first
        // gap falls at n = 25.
        const double x = 0.02 + (v + 1) * t / 8.0;
        addHarmonics (frame, 300, [&] (int n) { return std::abs (std::cos (pi * n * x)) / n; }, {});
        break;
    }
    case 14:
        generateRandomBlend (v, t, frame);
        break;
    case 15: // pulse train
    {
        const double d = 0.01 + 0.12 * t;
        writeSamples (frame, [&] (double p) { return frac (p * (v + 1)) < d ? 1.0 : 0.0; });
        break;
    }
    default:
        break;
    }
}

std::unique_ptr<Wavetable> buildWavetableSlot (const WavetableFrameFunction& frameFunction)
{
    auto table = std::make_unique<Wavetable> (static_cast<std::size_t> (wavetableSize), 0.0f);
    juce::dsp::FFT fft{ fftOrder };
    std::vector<float> frame (static_cast<std::size_t> (wavetableCycleLength));
    std::vector<float> spectrum (static_cast<std::size_t> (spectrumFloats));
    std::vector<float> work (static_cast<std::size_t> (spectrumFloats));

    for (int m = 0; m < wavetableMorphPositions; ++m)
    {
        // Additive shapes add to what is there, so a leftover cycle would leak into the next morph
        // position.
        std::fill (frame.begin(), frame.end(), 0.0f);
        frameFunction (m, frame.data());
        // Cleaned before the transform, since a single NaN would spread to every bin and so to the
        // whole cycle.
        for (auto& sample : frame)
            if (isNanOrInfinite (sample))
                sample = 0.0f;

        std::fill (spectrum.begin(), spectrum.end(), 0.0f);
        std::copy (frame.begin(), frame.end(), spectrum.begin());
        fft.performRealOnlyForwardTransform (spectrum.data());
        spectrum[0] = spectrum[1] = 0.0f; // no DC

        // Lives outside the level loop because level 0 sets it and the later levels reuse it,
        // which keeps their loudness relative to level 0. The levels must therefore run in
        // ascending order.
        double gain = 0.0;
        for (int level = 0; level < wavetableLevels; ++level)
        {
            // The inverse transform reads bins 0..1024 only and rebuilds the rest from them.
            const auto keptFloats = 2 * (wavetableTopHarmonic (level) + 1);
            // Copied afresh for each level, because the inverse transform overwrites work while
            // spectrum must survive for the next one.
            std::copy (spectrum.begin(), spectrum.begin() + keptFloats, work.begin());
            std::fill (work.begin() + keptFloats, work.begin() + 2 * (nyquistBin + 1), 0.0f);
            fft.performRealOnlyInverseTransform (work.data());

            if (level == 0)
            {
                float peak = 0.0f;
                for (int i = 0; i < wavetableCycleLength; ++i)
                    peak = std::max (peak, std::abs (work[static_cast<std::size_t> (i)]));
                // The product is formed in double so that the peak sample becomes exactly 1.
                gain = peak > silenceThreshold ? 1.0 / peak : 0.0;
            }

            float* out = table->data() + wavetableFrameOffset (m, level);
            for (int i = 0; i < wavetableCycleLength; ++i)
                out[i] = static_cast<float> (gain * work[static_cast<std::size_t> (i)]);
            // Index 2048 repeats index 0, so reading one sample past the cycle's end gives the
            // wrapped value.
            out[wavetableCycleLength] = out[0];
        }
    }

    return table;
}
