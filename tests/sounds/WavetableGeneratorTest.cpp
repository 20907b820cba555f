/*
 * Checks wavetable synthesis from its smallest parts up to finished tables: the random draw and
 * the waveform blend, then raw one-cycle frames, then built slots with their morph positions and
 * levels. Raw-frame tests call the generator directly and see its values before any scaling. Table
 * tests hand buildWavetableSlot a callback that fills the frame of a given morph position, and
 * they expect DC removed and the peak brought to 1. Results are judged sample by sample or through
 * a Fourier transform that yields harmonic amplitudes. The tests share only constants and
 * stateless helpers, so their order does not matter.
 */
#include "sounds/WavetableGenerator.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int cycle = wavetableCycleLength;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

using Frame = std::vector<float>;

// Amplitude of each harmonic 0..1024 of one stored cycle: entry 0 is the DC level, entry n the
// peak amplitude of the sinusoid at harmonic n.
std::vector<double> harmonicAmplitudes (const float* samples)
{
    // Order 11 means 2^11 = 2048 points, which has to equal the cycle length; change both
    // together.
    juce::dsp::FFT fft{ 11 };
    // The transform works in place and writes interleaved real and imaginary parts, so it needs
    // twice as many floats as there are input samples.
    std::vector<float> buffer (2 * cycle, 0.0f);
    std::copy (samples, samples + cycle, buffer.begin());
    fft.performRealOnlyForwardTransform (buffer.data());

    std::vector<double> amplitudes (cycle / 2 + 1);
    for (int n = 0; n <= cycle / 2; ++n)
    {
        // Bin n sits at indices 2n and 2n + 1. Dividing by the cycle length undoes the gain of the
        // unscaled forward transform.
        const double magnitude = std::hypot (buffer[2 * n], buffer[2 * n + 1]) / cycle;
        // A real sinusoid splits its energy between bin n and its mirror, so the magnitude is
        // doubled. DC and harmonic 1024 have no mirror bin and are taken as they are.
        amplitudes[n] = (n == 0 || n == cycle / 2) ? magnitude : 2.0 * magnitude;
    }
    return amplitudes;
}

// The frame starts as zeros, so arguments the generator rejects would come back as silence, not as
// an error.
Frame generatedFrame (int shape, int variant, int morphPosition)
{
    Frame frame (cycle, 0.0f);
    generateWavetableFrame (shape, variant, morphPosition, frame.data());
    return frame;
}

// A slot number packs shape and variant as shape * 8 + variant: slot 51 is shape 6, variant 3. The
// caller owns the table.
std::unique_ptr<Wavetable> buildSlot (int slot)
{
    return buildWavetableSlot ([slot] (int m, float* frame)
                               { generateWavetableFrame (slot / 8, slot % 8, m, frame); });
}

// Points into the table, so the table must outlive the result. Index cycle is still readable: it
// holds the wrap sample, a copy of sample 0.
const float* frameOf (const Wavetable& table, int m, int level)
{
    return table.data() + wavetableFrameOffset (m, level);
}

// Looks at one cycle only and leaves out the wrap sample.
float peakOf (const float* samples)
{
    float peak = 0.0f;
    for (int i = 0; i < cycle; ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

// One period spans the cycle, so the peak of 1 falls on sample 512, a quarter of 2048.
double sine (int i)
{
    return std::sin (twoPi * i / cycle);
}
} // namespace

TEST (NextUniform, FromState500GivesTheKnownDraws)
{
    std::uint64_t state = 500;
    // Each draw advances the state, so the values are tied to their order. The tolerance is half a
    // unit of the seventh decimal given.
    for (double expected : { 0.0447907, 0.4848766, 0.2694329, 0.6293520, 0.2158915 })
        EXPECT_NEAR (nextUniform (state), expected, 5.0e-8);
}

TEST (NextUniform, UsesOnlyTheLow48BitsOfTheState)
{
    std::uint64_t plain = 500;
    // Fills the top 16 bits and leaves the low 48 equal to those of the plain state.
    std::uint64_t withHighBits = 500 | (std::uint64_t{ 0xABCD } << 48);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (nextUniform (plain), nextUniform (withHighBits));
    // The state written back must be reduced to 48 bits too, not just the value drawn from it.
    EXPECT_LT (plain, std::uint64_t{ 1 } << 48);
}

TEST (MorphShape, BlendsSineTriangleSawAndSquare)
{
    struct Case
    {
        double phase, morph, expected;
    };
    // The pure shapes sit at morph 0, 1/3, 2/3 and 1. Morph 0.5 is midway between the second and
    // third, hence (0.5 - 0.75) / 2 = -0.125. The triangle is probed at 0.6 and 0.9, on both sides
    // of its trough at 0.75, where it has the same value.
    const Case cases[] = {
        { 0.125, 0.5, -0.125 }, // halfway between triangle 0.5 and saw -0.75
        { 0.25, 0.0, 1.0 },     // sine
        { 0.125, 0.0, std::sqrt (0.5) },
        { 0.125, 1.0 / 3.0, 0.5 }, // triangle
        { 0.6, 1.0 / 3.0, -0.4 },
        { 0.9, 1.0 / 3.0, -0.4 },
        { 0.125, 2.0 / 3.0, -0.75 }, // saw
        { 0.125, 1.0, 1.0 },         // square
        { 0.75, 1.0, -1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (morphShape (c.phase, c.morph), c.expected, 1.0e-9)
            << "phase " << c.phase << " morph " << c.morph;
}

TEST (AddHarmonics, OneHarmonicAddsAScaledSine)
{
    // A non-zero start shows that the harmonics are added to the frame and do not overwrite it.
    Frame frame (cycle, 0.5f);
    // The empty phase callback stands for phase 0, so the result is a plain sine.
    addHarmonics (frame.data(), 1, [] (int) { return 1.0; }, {});

    for (int i = 0; i < cycle; ++i)
        ASSERT_NEAR (frame[i], 0.5 + 2.0 / cycle * sine (i), 1.0e-7) << "sample " << i;
    EXPECT_NEAR (frame[512] - 0.5f, 0.0009766, 1.0e-7);
}

TEST (AddHarmonics, AsksAmplitudeThenPhaseAndStopsBelowNyquist)
{
    std::vector<std::pair<char, int>> calls;
    Frame frame (cycle, 0.0f);
    // Of the 5000 harmonics asked for, only 1 to 1023 fit below half the cycle length, 1024.
    addHarmonics (
        frame.data(), 5000,
        [&] (int n)
        {
            calls.emplace_back ('A', n);
            return n == 3 ? 2.0 : 0.0;
        },
        [&] (int n)
        {
            calls.emplace_back ('P', n);
            return juce::MathConstants<double>::halfPi;
        });

    // The phase is asked for even where the amplitude is 0. Callbacks that draw from a running
    // random state rely on this fixed order: one skipped call would shift all later draws.
    ASSERT_EQ (calls.size(), 2u * 1023u);
    for (int n = 1; n <= 1023; ++n)
    {
        ASSERT_EQ (calls[2 * (n - 1)], std::make_pair ('A', n));
        ASSERT_EQ (calls[2 * (n - 1) + 1], std::make_pair ('P', n));
    }
    // Harmonic 3 with amplitude 2, a quarter cycle ahead: a cosine.
    for (int i = 0; i < cycle; i += 64)
        EXPECT_NEAR (frame[i], 4.0 / cycle * std::cos (twoPi * 3 * i / cycle), 1.0e-7) << "sample " << i;
}

TEST (WavetableGenerator, ShapeVariantOrMorphOutsideTheirRangeLeaveTheFrameUntouched)
{
    // Each row puts one argument just past an end of its range and keeps the others valid. The
    // ranges are shape 0 to 15, variant 0 to 7 and morph position 0 to 31.
    const int outOfRange[][3] = { { -1, 0, 0 }, { 16, 0, 0 }, { 2, -1, 0 },
                                  { 2, 8, 0 },  { 2, 0, -1 }, { 2, 0, 32 } };
    for (const auto& args : outOfRange)
    {
        Frame frame (cycle, 0.25f);
        generateWavetableFrame (args[0], args[1], args[2], frame.data());
        EXPECT_EQ (frame, Frame (cycle, 0.25f)) << args[0] << " " << args[1] << " " << args[2];
    }
}

TEST (WavetableGenerator, SparseHarmonicsVariant0HasTheSeededWeights)
{
    // At morph 0 addHarmonics is handed n^-1.2 times the weight of harmonic n, and it makes a
    // sinusoid of 2 / 2048 times that.
    auto amplitudes = harmonicAmplitudes (generatedFrame (11, 0, 0).data());
    // Undoes the factor 2 / 2048, leaving weight times n^-1.2; the power in the loop below then
    // isolates the weight.
    for (auto& a : amplitudes)
        a *= cycle / 2.0;
    const double expected[] = { 1, 0, 0, 0.215892, 0, 0.556902, 0, 0.783785, 0.673919, 0, 0, 0 };
    for (int n = 1; n <= 12; ++n)
        EXPECT_NEAR (amplitudes[n] * std::pow (n, 1.2), expected[n - 1], 2.0e-6) << "harmonic " << n;

    // The threshold separates real harmonics from transform noise. Even at harmonic 64 the factor
    // n^-1.2 is about 0.0068, so all but tiny weights clear it.
    int nonZero = 0;
    for (int n = 1; n <= 1024; ++n)
        if (amplitudes[n] > 1.0e-6)
        {
            ++nonZero;
            EXPECT_LE (n, 64);
        }
    EXPECT_EQ (nonZero, 22);
}

TEST (WavetableGenerator, PulseTrainVariant0StartsWith21HighSamples)
{
    const auto frame = generatedFrame (15, 0, 0);
    // Exact comparison works because the raw frame holds plain ones and zeros; DC removal and
    // scaling come only when a slot is built.
    for (int i = 0; i < cycle; ++i)
        ASSERT_EQ (frame[i], i <= 20 ? 1.0f : 0.0f) << "sample " << i;
}

TEST (WavetableGenerator, SteppedMorphQuantisesValueAndTime)
{
    struct Case
    {
        int variant, morphPosition;
        // Every sample must be a whole multiple of this step. For variant 0 it grows from 1/129 at
        // morph position 0 to 1/3 at position 31.
        double valueStep;
        // Upper bound on the runs of equal samples in one cycle.
        int distinctHolds;
    };
    for (const auto& c :
         { Case{ 0, 0, 1.0 / 129.0, 64 }, Case{ 0, 31, 1.0 / 3.0, 64 }, Case{ 7, 0, 1.0 / 129.0, 22 } })
    {
        const auto frame = generatedFrame (9, c.variant, c.morphPosition);
        int holds = 1;
        for (int i = 0; i < cycle; ++i)
        {
            // Dividing by the step turns a correctly quantised sample into a whole number, apart
            // from float rounding.
            const double steps = frame[i] / c.valueStep;
            ASSERT_NEAR (steps, std::round (steps), 1.0e-4) << "sample " << i;
            if (i > 0 && frame[i] != frame[i - 1])
                ++holds;
        }
        // Neighbouring holds may round to the same value, so count at most one change per hold.
        EXPECT_LE (holds, c.distinctHolds) << "variant " << c.variant;
        // A constant frame could pass the checks above, so at least one change is required.
        EXPECT_GT (holds, 1);
    }
    // Variant 0 holds each value for 1/64 of the cycle: 32 samples.
    const auto frame = generatedFrame (9, 0, 0);
    // Integer division finds the first sample of the hold: for i = 70, 70 / 32 * 32 = 64.
    for (int i = 0; i < cycle; ++i)
        ASSERT_EQ (frame[i], frame[i / 32 * 32]) << "sample " << i;
}

TEST (BuildWavetableSlot, SineGivesEightIdenticalLevelsPeakingAtOne)
{
    // The callback ignores the morph position, and a lone fundamental lies within the band of
    // every level, so all frames must come out alike.
    const auto table = buildWavetableSlot (
        [] (int, float* frame)
        {
            for (int i = 0; i < cycle; ++i)
                frame[i] = static_cast<float> (sine (i));
        });

    ASSERT_EQ (table->size(), static_cast<std::size_t> (wavetableSize));
    for (int m = 0; m < wavetableMorphPositions; ++m)
        for (int level = 0; level < wavetableLevels; ++level)
        {
            const float* frame = frameOf (*table, m, level);
            EXPECT_NEAR (frame[512], 1.0f, 1.0e-6f);
            EXPECT_NEAR (frame[0], 0.0f, 1.0e-6f);
            EXPECT_EQ (frame[cycle], frame[0]);
            for (int i = 0; i < cycle; ++i)
                ASSERT_NEAR (frame[i], sine (i), 2.0e-6)
                    << "m " << m << " level " << level << " sample " << i;
        }
}

TEST (BuildWavetableSlot, ConstantFramesGiveSilentMorphPositions)
{
    // Even positions hold a constant (different ones), odd positions a sine.
    const float constants[] = { 0.0f, 1.0f, 0.37f, -3.5f };
    // Removing DC leaves nothing of a constant. The peak must be exactly 0: a rounding residue
    // scaled up to peak 1 would turn silence into noise. The sines in between show that a silent
    // position does not affect its neighbours.
    const auto table = buildWavetableSlot (
        [&] (int m, float* frame)
        {
            for (int i = 0; i < cycle; ++i)
                frame[i] = m % 2 == 0 ? constants[(m / 2) % 4] : static_cast<float> (sine (i));
        });

    for (int m = 0; m < wavetableMorphPositions; ++m)
        for (int level = 0; level < wavetableLevels; ++level)
        {
            const float* frame = frameOf (*table, m, level);
            if (m % 2 == 0)
                EXPECT_EQ (peakOf (frame), 0.0f) << "m " << m << " level " << level;
            else
                EXPECT_NEAR (peakOf (frame), 1.0f, 1.0e-6f) << "m " << m << " level " << level;
        }
}

TEST (BuildWavetableSlot, NanAndInfinityCountAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto sawWith = [] (float special)
    {
        return [special] (int m, float* frame)
        {
            for (int i = 0; i < cycle; ++i)
                frame[i] = 2.0f * static_cast<float> (i) / cycle - 1.0f;
            // Covers a place near the start, one that moves with the morph position (100 to 131)
            // and the last sample.
            frame[7] = frame[100 + m] = frame[2047] = special;
        };
    };

    // The reference has plain zeros at the same places, so equality shows that non-finite samples
    // are replaced before they can spread through the transform or the peak.
    const auto reference = buildWavetableSlot (sawWith (0.0f));
    for (float special : { nan, inf, -inf })
    {
        const auto table = buildWavetableSlot (sawWith (special));
        EXPECT_TRUE (*table == *reference) << special;
    }
}

TEST (BuildWavetableSlot, TwoBuildsOfASlotAreIdentical)
{
    // Slots 51, 88 and 119 are shapes 6, 11 and 14. Random state carried over from one build to
    // the next would make the pair differ.
    for (int slot : { 0, 51, 88, 119 }) // includes the random shapes 6, 11 and 14
        EXPECT_TRUE (*buildSlot (slot) == *buildSlot (slot)) << "slot " << slot;
}

TEST (BuildWavetableSlot, SlotZeroStartsWithNormalisedTanhOfSine)
{
    const auto table = buildSlot (0);
    const float* frame = frameOf (*table, 0, 0);
    // The raw peak is tanh(1), about 0.76, reached at sample 512; dividing by it gives the scaled
    // curve.
    for (int i = 0; i < cycle; ++i)
        ASSERT_NEAR (frame[i], std::tanh (sine (i)) / std::tanh (1.0), 1.0e-5) << "sample " << i;
    EXPECT_EQ (peakOf (frame), 1.0f);
}

// Every generated slot: normalised, wrap sample in place, band-limited per level without DC,
// and each level keeps its harmonics exactly as level 0 has them.
class GeneratedSlot : public ::testing::TestWithParam<int>
{
};

TEST_P (GeneratedSlot, IsNormalisedAndBandLimited)
{
    const auto table = buildSlot (GetParam());
    int silentPositions = 0;

    for (int m = 0; m < wavetableMorphPositions; ++m)
    {
        // Only level 0 is held to a peak of 1. Lower-band levels share its gain, so their own
        // peaks may differ; scaling each level separately would break the harmonic comparison
        // below.
        const float peak = peakOf (frameOf (*table, m, 0));
        if (peak == 0.0f)
            ++silentPositions;
        else
            EXPECT_EQ (peak, 1.0f) << "m " << m;

        const auto fullBand = harmonicAmplitudes (frameOf (*table, m, 0));
        for (int level = 0; level < wavetableLevels; ++level)
        {
            const float* frame = frameOf (*table, m, level);
            ASSERT_EQ (frame[cycle], frame[0]) << "m " << m << " level " << level;

            const auto amplitudes = harmonicAmplitudes (frame);
            const int top = wavetableTopHarmonic (level);
            EXPECT_LT (amplitudes[0], 1.0e-6) << "DC at m " << m << " level " << level;
            for (int n = 1; n <= cycle / 2; ++n)
            {
                // Up to the level's top harmonic the amplitude must match level 0, above it there
                // must be nothing. For level 0 itself only the second half is a real check.
                const double expected = n <= top ? fullBand[n] : 0.0;
                ASSERT_NEAR (amplitudes[n], expected, 1.0e-5)
                    << "harmonic " << n << " m " << m << " level " << level;
            }
        }
    }
    // Single silent positions are allowed, but a slot that is silent throughout is not.
    EXPECT_LT (silentPositions, wavetableMorphPositions);
}

// Variant 0 of every shape, plus other variants of a few shapes.
INSTANTIATE_TEST_SUITE_P (AllShapes, GeneratedSlot,
                          ::testing::Values (0, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120,
                                             7, 13, 30, 39, 45, 63, 79, 127),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return "slot" + std::to_string (info.param); });
