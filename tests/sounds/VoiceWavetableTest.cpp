#include "sounds/VoiceWavetable.h"
#include "sounds/SoundDef.h"
#include "sounds/Voice.h"
#include "sounds/VoiceMath.h"
#include "sounds/WavetableBank.h"
#include "tests/support/VoiceRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

using namespace voicerender;

namespace
{
constexpr float rate = 48000.0f;

// Parameter indices of the wavetable kind used below.
constexpr int pSlot = 0;
constexpr int pMorph = 1;
constexpr int pMorphAmount = 2;
constexpr int pMorphDecay = 3;
constexpr int pPitchDepth = 4;
constexpr int pAmpDecay = 6;
constexpr int pSub = 7;
constexpr int pNoise = 8;
constexpr int pNoiseDecay = 9;
constexpr int pFold = 11;
constexpr int pDetune = 12;
constexpr int pDecimator = 13;
constexpr int pPhaseDistortion = 14;
constexpr int pClick = 15;

// Held long enough that the amplitude stays at exactly 1 in every render below that uses it.
constexpr float longGate = 1.0f;

// A wavetable synth sound with the kind's defaults, the given parameters and no macros.
SoundDef wavetableSound (std::initializer_list<ParamOverride> overrides, float baseFrequency = 220.0f)
{
    return makeSoundDef ("Test", VoiceKind::wavetable, SoundCategory::synth, baseFrequency, overrides,
                         SoundMacro{}, SoundMacro{}, SoundMacro{});
}

// Read of frame (m, level) at phase t, interpolated as the voice reads it.
float frameRead (const Wavetable& table, int m, int level, double t)
{
    const float* frame = table.data() + wavetableFrameOffset (m, level);
    const float x = 2048.0f * std::min (static_cast<float> (t), 0.999999f);
    const int k = std::min (static_cast<int> (x), 2047);
    return frame[k] + (frame[k + 1] - frame[k]) * (x - static_cast<float> (k));
}

// The main reader's phase at each sample of a note at a constant frequency: it advances before
// the first read.
std::vector<double> readerPhases (float frequency, int count, double start = 0.0, float ratio = 1.0f)
{
    const float inc = frequency * (1.0f / rate);
    std::vector<double> phases;
    double phase = start;
    for (int i = 0; i < count; ++i)
    {
        phase += ratio * inc;
        if (phase >= 1.0)
            phase -= std::floor (phase);
        phases.push_back (phase);
    }
    return phases;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

// Every test holds the bank like one live processor; the last release deletes it, so each test
// starts from a bank in which only slot 0 is built.
class VoiceWavetable : public ::testing::Test
{
protected:
    void SetUp() override { bw::acquireBank(); }
    void TearDown() override { bw::releaseBank(); }

    const Wavetable& slot0() const { return *bw::getWavetable (0); }
};
} // namespace

// --- Band-limit level ---------------------------------------------------------------------------

TEST (WavetableBandLimitLevel, FollowsThePitchAndTheFold)
{
    struct Case
    {
        float frequency, pitchSemitones, fold;
        int level;
    };
    const Case cases[] = {
        { 55, 0, 0, 2 },    // 0.45 x 48000 / 55 = 392.7 harmonics of room
        { 220, 0, 0, 4 },   // 98.2
        { 220, 0, 2, 6 },   // folded: 19.6
        { 220, 12, 0, 5 },  // an octave up: 49.1
        { 220, -24, 0, 4 }, // a falling pitch envelope does not count
        { 8, 0, 0, 0 },     // 2700
        { 20000, 0, 0, 7 }, // not even 8 harmonics fit: the sparsest level
    };
    for (const auto& c : cases)
        EXPECT_EQ (wavetableBandLimitLevel (c.frequency, c.pitchSemitones, c.fold, rate), c.level)
            << c.frequency << " Hz, " << c.pitchSemitones << " st, fold " << c.fold;
}

TEST (WavetableBandLimitLevel, TopHarmonicStaysBelowTheLimitWheneverAnyLevelAllowsIt)
{
    for (const float sampleRate : { 44100.0f, 48000.0f, 96000.0f })
        for (float f = 8.0f; f < 0.45f * sampleRate; f *= 1.01f)
        {
            const int level = wavetableBandLimitLevel (f, 0.0f, 0.0f, sampleRate);
            const float limit = 0.45f * sampleRate;
            if (f * 8.0f <= limit)
            {
                EXPECT_LE (f * static_cast<float> (wavetableTopHarmonic (level)), limit) << f;
            }
            if (level > 0) // and it is the fullest such level
            {
                EXPECT_GT (f * static_cast<float> (wavetableTopHarmonic (level - 1)), limit) << f;
            }
        }
}

TEST_F (VoiceWavetable, PlaysTheLevelChosenForItsPitchAndFold)
{
    // Morph position 1 of slot 0 is a square: every level differs audibly from its neighbours.
    struct Case
    {
        float frequency, fold;
        int level;
    };
    for (const Case c : { Case{ 55, 0, 2 }, Case{ 220, 0, 4 }, Case{ 220, 2, 6 } })
    {
        const SoundDef def = wavetableSound ({ { pMorph, 1 }, { pFold, c.fold } });
        const auto out = VoiceNote (def, { c.frequency, longGate }).renderSamples (512);
        const auto phases = readerPhases (c.frequency, 512);

        auto expectedAt = [&] (int level)
        {
            std::vector<float> expected;
            for (const double t : phases)
            {
                const float a = frameRead (slot0(), 31, level, t);
                expected.push_back (c.fold > 0 ? std::sin ((3 * c.fold + 1) * a * 3.1415927f / 2) : a);
            }
            return expected;
        };
        EXPECT_LT (largestDifference (out, expectedAt (c.level)), 1e-5f) << c.frequency;
        EXPECT_GT (largestDifference (out, expectedAt (c.level - 1)), 1e-3f) << c.frequency;
    }
}

TEST_F (VoiceWavetable, RisingPitchEnvelopeSelectsASparserLevelUntilItHasDecayed)
{
    // 110 Hz raised two octaves by the envelope: 440 Hz plays level 5, 110 Hz level 3.
    const SoundDef def = wavetableSound ({ { pMorph, 1 }, { pPitchDepth, 24 }, { 5, 0.01f } }, 110);
    VoiceNote note (def, { 110, longGate });

    // The first sample of a chunk reads one increment on from the phase before it.
    auto firstSampleOfNextChunk = [&] (int level)
    {
        const float frequency = 110.0f * semitoneRatio (24.0f * note.voice.pitchEnv);
        double t = note.voice.phase[0] + frequency * (1.0f / rate);
        t -= std::floor (t);
        return frameRead (slot0(), 31, level, t);
    };
    std::vector<float> out (4096, 0.0f);

    const float attack[] = { firstSampleOfNextChunk (5), firstSampleOfNextChunk (4) };
    note.renderInto (out.data(), voiceChunkSize);
    EXPECT_NEAR (out[0], attack[0], 1e-5f);
    EXPECT_GT (std::abs (out[0] - attack[1]), 1e-3f);

    note.renderInto (out.data() + voiceChunkSize, 4000);
    const float settled[] = { firstSampleOfNextChunk (3), firstSampleOfNextChunk (2) };
    note.renderInto (out.data() + 4064, voiceChunkSize);
    EXPECT_NEAR (out[4064], settled[0], 1e-5f);
    EXPECT_GT (std::abs (out[4064] - settled[1]), 1e-4f);
}

// --- Morph ----------------------------------------------------------------------------------------

TEST_F (VoiceWavetable, MorphBlendsTheTwoNeighbouringFrames)
{
    struct Case
    {
        float position, amount;
        int m1, m2;
        float blend; // share of m2
    };
    const Case cases[] = {
        { 0.5f, 0, 15, 16, 0.5f }, // 31 x 0.5 = 15.5
        { 1, 0, 31, 31, 0 },       // the last frame alone
        { 0, -1, 0, 0, 0 },        // a negative amount at position 0 stays on frame 0
        { 0, 0, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const SoundDef def = wavetableSound ({ { pMorph, c.position }, { pMorphAmount, c.amount } });
        const auto out = VoiceNote (def, { 220, longGate }).renderSamples (256);
        const auto phases = readerPhases (220, 256);
        for (int i = 0; i < 256; ++i)
        {
            const float a = frameRead (slot0(), c.m1, 4, phases[static_cast<std::size_t> (i)]);
            const float b = frameRead (slot0(), c.m2, 4, phases[static_cast<std::size_t> (i)]);
            ASSERT_NEAR (out[static_cast<std::size_t> (i)], a + (b - a) * c.blend, 1e-5f)
                << "position " << c.position << ", sample " << i;
        }
    }
}

TEST_F (VoiceWavetable, MorphEnvelopeSweepsFromTheRaisedPositionBackToTheBase)
{
    // Position 0 raised by 1: starts on frame 31, returns to frame 0 as the 10 ms envelope decays.
    const SoundDef def = wavetableSound ({ { pMorph, 0 }, { pMorphAmount, 1 }, { pMorphDecay, 0.01f } });
    const int count = 4800;
    const auto out = VoiceNote (def, { 220, longGate }).renderSamples (count);
    const auto phases = readerPhases (220, count);

    EXPECT_NEAR (out[0], frameRead (slot0(), 31, 4, phases[0]), 1e-5f);
    for (int i = count - 64; i < count; ++i)
        EXPECT_NEAR (out[static_cast<std::size_t> (i)],
                     frameRead (slot0(), 0, 4, phases[static_cast<std::size_t> (i)]), 1e-4f);
}

// --- Second reader and sub ------------------------------------------------------------------------

TEST_F (VoiceWavetable, SecondReaderRunsDetunedFromAQuarterCycle)
{
    const SoundDef def = wavetableSound ({ { pDetune, 1 } });
    const auto out = VoiceNote (def, { 220, longGate }).renderSamples (512);
    const auto main = readerPhases (220, 512);
    const auto second = readerPhases (220, 512, 0.25, 1.012f);
    for (std::size_t i = 0; i < 512; ++i)
    {
        const float expected =
            (frameRead (slot0(), 0, 4, main[i]) + frameRead (slot0(), 0, 4, second[i])) * 0.62f;
        ASSERT_NEAR (out[i], expected, 1e-4f) << i;
    }
}

TEST_F (VoiceWavetable, SubSineIsAnOctaveBelowTheNote)
{
    const SoundDef plain = wavetableSound ({});
    const SoundDef withSub = wavetableSound ({ { pSub, 1.5f } });
    const auto a = VoiceNote (plain, { 220, longGate }).renderSamples (512);
    const auto b = VoiceNote (withSub, { 220, longGate }).renderSamples (512);
    const auto sub = readerPhases (220, 512, 0.0, 0.5f);
    for (std::size_t i = 0; i < 512; ++i)
        ASSERT_NEAR (b[i] - a[i], 1.5f * std::sin (6.2831855f * static_cast<float> (sub[i])), 1e-4f) << i;
}

// --- Phase distortion -------------------------------------------------------------------------------

TEST_F (VoiceWavetable, PhaseDistortionBendsTheReadPhaseInSinglePrecision)
{
    // The read phase is bent as a single-precision value; the reader's own clock runs on unbent,
    // so every read is the plain phase pushed by sin (2 pi t) x 0.16 x amount.
    const float amount = 1.5f;
    const SoundDef def = wavetableSound ({ { pPhaseDistortion, amount } });
    const auto out = VoiceNote (def, { 220, longGate }).renderSamples (1024);
    const auto phases = readerPhases (220, 1024);
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float t = static_cast<float> (phases[i]);
        t += std::sin (6.2831855f * t) * 0.16f * amount;
        t -= std::floor (t);
        // Gain and amplitude are exactly 1 here, so the sample is the read itself.
        ASSERT_EQ (out[i], frameRead (slot0(), 0, 4, t)) << i;
    }
}

// --- Decimator --------------------------------------------------------------------------------------

TEST_F (VoiceWavetable, DecimatorHoldsEachValueForItsRate)
{
    struct Case
    {
        double sampleRate;
        float decimator;
        int shortestHold, longestHold;
    };
    const Case cases[] = {
        { 48000, 0.5f, 8, 8 },      // rate (1 - 0.5)^3 = 1/8
        { 96000, 0.5f, 16, 16 },    // the rate is per 48 kHz sample
        { 48000, 0.98f, 333, 334 }, // the rate floor 0.003: 1 / 0.003 = 333.3
    };
    for (const auto& c : cases)
    {
        // Noise makes every undecimated sample differ from the last.
        const SoundDef def =
            wavetableSound ({ { pDecimator, c.decimator }, { pNoise, 1 }, { pNoiseDecay, 10 } });
        const auto out = VoiceNote (def, { 220, longGate, 1.0f, 1, c.sampleRate }).renderSamples (6000);
        ASSERT_NE (out[0], 0.0f) << "the first sample of the note is taken";

        std::vector<int> holds{ 1 };
        for (std::size_t i = 1; i < out.size(); ++i)
            if (out[i] == out[i - 1])
                ++holds.back();
            else
                holds.push_back (1);
        holds.pop_back(); // cut short by the end of the render

        ASSERT_GE (holds.size(), 10u) << c.decimator;
        EXPECT_LE (holds.front(), c.longestHold) << c.decimator;
        for (std::size_t h = 1; h < holds.size(); ++h)
        {
            EXPECT_GE (holds[h], c.shortestHold) << c.decimator << ", hold " << h;
            EXPECT_LE (holds[h], c.longestHold) << c.decimator << ", hold " << h;
        }
    }
}

// --- Bank slots -------------------------------------------------------------------------------------

TEST_F (VoiceWavetable, UnbuiltSlotSoundsAsSlotZeroUntilTheBankHasBuiltIt)
{
    const SoundDef onSlot64 = wavetableSound ({ { pSlot, 64 }, { pMorph, 0.4f } });
    const SoundDef onSlot0 = wavetableSound ({ { pSlot, 0 }, { pMorph, 0.4f } });
    ASSERT_EQ (bw::getWavetable (64), bw::getWavetable (0)) << "a fresh bank has slot 0 only";

    VoiceNote a (onSlot64, { 220, longGate, 1.0f, 7 });
    VoiceNote b (onSlot0, { 220, longGate, 1.0f, 7 });
    std::vector<float> outA (voiceChunkSize, 0.0f), outB (voiceChunkSize, 0.0f);
    a.renderInto (outA.data(), voiceChunkSize);
    b.renderInto (outB.data(), voiceChunkSize);
    EXPECT_EQ (outA, outB);
    EXPECT_NE (outA, std::vector<float> (voiceChunkSize, 0.0f));

    // The first chunk asked for the slot; the next chunk after it is published plays it.
    ASSERT_TRUE (waitForSlot (64));
    std::fill (outA.begin(), outA.end(), 0.0f);
    std::fill (outB.begin(), outB.end(), 0.0f);
    a.renderInto (outA.data(), voiceChunkSize);
    b.renderInto (outB.data(), voiceChunkSize);
    EXPECT_GT (largestDifference (outA, outB), 1e-3f);
}

TEST_F (VoiceWavetable, SlotParameterIsRoundedAndClampedToTheBank)
{
    struct Case
    {
        float p0;
        int slot;
    };
    for (const Case c : { Case{ -4, 0 }, Case{ 200, 127 }, Case{ 63.6f, 64 }, Case{ 64.5f, 64 } })
    {
        ASSERT_TRUE (waitForSlot (c.slot)) << c.slot;
        const auto asGiven =
            VoiceNote (wavetableSound ({ { pSlot, c.p0 }, { pMorph, 0.7f } }), { 220 }).renderSamples (256);
        const auto asSlot =
            VoiceNote (wavetableSound ({ { pSlot, static_cast<float> (c.slot) }, { pMorph, 0.7f } }), { 220 })
                .renderSamples (256);
        EXPECT_EQ (asGiven, asSlot) << c.p0;
    }
}

// --- Mixing and the end rule -----------------------------------------------------------------------

TEST_F (VoiceWavetable, RenderAddsIntoTheBufferWithEveryPartSounding)
{
    const SoundDef def = wavetableSound ({ { pMorph, 0.3f },
                                           { pMorphAmount, 0.5f },
                                           { pPitchDepth, 12 },
                                           { pSub, 0.5f },
                                           { pNoise, 0.5f },
                                           { pFold, 0.7f },
                                           { pDetune, 0.5f },
                                           { pDecimator, 0.3f },
                                           { pPhaseDistortion, 0.8f },
                                           { pClick, 0.5f } });
    const int count = 2048;
    const auto alone = VoiceNote (def, { 220, 0.02f }).renderSamples (count);

    VoiceNote note (def, { 220, 0.02f });
    std::vector<float> mix (count);
    for (int i = 0; i < count; ++i)
        mix[static_cast<std::size_t> (i)] = 0.25f * std::sin (0.01f * static_cast<float> (i));
    const std::vector<float> before = mix;
    note.renderInto (mix.data(), count);

    for (std::size_t i = 0; i < mix.size(); ++i)
        ASSERT_EQ (mix[i], before[i] + alone[i]) << i;
}

TEST_F (VoiceWavetable, NoteEndsOnceAmplitudeAndNoiseHaveDecayedAfterTheGate)
{
    struct Case
    {
        float noiseLevel, noiseDecay;
        float endSeconds; // gate 0.1 s, then 4/3 of the longer counted decay (down to 1e-4)
    };
    const Case cases[] = {
        { 0, 5, 0.1f + 0.05f * 4 / 3 },    // silent noise does not count, however long its decay
        { 1, 0.2f, 0.1f + 0.2f * 4 / 3 },  // sounding noise keeps the note alive
        { 1, 0.01f, 0.1f + 0.05f * 4 / 3 } // and shorter noise changes nothing
    };
    for (const auto& c : cases)
    {
        // A loud click does not keep the note alive either.
        const SoundDef def = wavetableSound (
            { { pAmpDecay, 0.05f }, { pNoise, c.noiseLevel }, { pNoiseDecay, c.noiseDecay }, { pClick, 1 } });
        VoiceNote note (def, { 220, 0.1f });
        const auto out = note.renderUntilEnd (48000);
        ASSERT_FALSE (note.voice.active) << c.noiseLevel << ", " << c.noiseDecay;
        EXPECT_NEAR (static_cast<float> (out.size()) / rate, c.endSeconds, 0.005f)
            << c.noiseLevel << ", " << c.noiseDecay;
    }
}

TEST_F (VoiceWavetable, EveryWavetableSoundOfTheTablePlaysAndEndsByItself)
{
    int wavetableSounds = 0;
    for (int index = 0; index < soundCount; ++index)
    {
        const SoundDef& def = getSoundDef (index);
        if (def.kind != VoiceKind::wavetable)
            continue;
        ++wavetableSounds;

        // Velocity 100 and half a 1/16 step at 120 BPM, as the engine plays a track's note.
        NoteSettings settings = engineNoteSettings (index, 0.0625f);
        settings.velocityGain *= 100.0f / 127.0f;
        VoiceNote note (def, settings);

        const int slot = wavetableSlotOf (note);
        ASSERT_TRUE (waitForSlot (slot)) << def.name;
        const auto out = note.renderUntilEnd (10 * 48000);

        ASSERT_TRUE (allFinite (out)) << def.name;
        const float peak = peakOf (out);
        EXPECT_GT (peak, 0.05f) << def.name;
        EXPECT_LT (peak, 3.0f) << def.name;
        EXPECT_FALSE (note.voice.active) << def.name << " still sounds after 10 s";
    }
    EXPECT_GT (wavetableSounds, 0);
}
