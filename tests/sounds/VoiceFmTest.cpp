#include "sounds/SoundDef.h"
#include "sounds/Voice.h"
#include "tests/support/VoiceRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

using voicerender::NoteSettings;
using voicerender::VoiceNote;

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr float twoPi = 6.2831855f;

// The FM defaults (algorithm 0, ratios 1, only operator 1 at level 1) with the given changes.
SoundDef fmDef (std::initializer_list<ParamOverride> overrides)
{
    return makeSoundDef ("Test FM", VoiceKind::fm, SoundCategory::perc, 100.0f, overrides, SoundMacro{},
                         SoundMacro{}, SoundMacro{});
}

// All four operators at level 1, so that every modulation path is in use.
SoundDef fullFmDef()
{
    return fmDef ({ { 6, 1.0f }, { 7, 1.0f }, { 8, 1.0f } });
}

std::vector<float> renderFm (const SoundDef& def, int samples, float frequency = 100.0f)
{
    NoteSettings settings;
    settings.frequency = frequency;
    VoiceNote note (def, settings);
    return note.renderSamples (samples);
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}
} // namespace

// Out-of-range values play exactly like the limit they are clamped to, while a value inside the
// range does change the sound (so the parameter is really read).
TEST (VoiceFm, OutOfRangeParametersPlayAsTheirLimits)
{
    struct Case
    {
        const char* what;
        int index;
        float outOfRange;
        float limit;
        float inRange;
    };
    const Case cases[] = {
        { "ratio below 0.1", 2, 0.05f, 0.1f, 0.3f },  { "ratio above 32", 3, 40.0f, 32.0f, 20.0f },
        { "level below 0", 6, -1.0f, 0.0f, 0.5f },    { "level above 12", 7, 20.0f, 12.0f, 8.0f },
        { "algorithm 7.4", 0, 7.4f, 5.0f, 4.0f },     { "algorithm -3", 0, -3.0f, 0.0f, 1.0f },
        { "feedback above 2", 13, 5.0f, 2.0f, 1.0f }, { "noise level above 2", 16, 9.0f, 2.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto withValue = [&c] (float value)
        {
            auto def = fullFmDef();
            def.params[c.index] = value;
            return renderFm (def, 2048);
        };
        const auto outOfRange = withValue (c.outOfRange);
        const auto limit = withValue (c.limit);
        const auto inRange = withValue (c.inRange);
        EXPECT_EQ (outOfRange, limit);
        EXPECT_GT (largestDifference (limit, inRange), 1.0e-3f);
    }
}

// A carrier is heard at min(level, 1): a level of 6 sounds at full scale, 0.5 at half.
TEST (VoiceFm, CarrierGainIsTheLevelLimitedToOne)
{
    auto carrierOnly = [] (float level) { return fmDef ({ { 0, 5.0f }, { 5, level }, { 9, 100.0f } }); };
    const auto full = renderFm (carrierOnly (1.0f), 4096);
    const auto loud = renderFm (carrierOnly (6.0f), 4096);
    const auto half = renderFm (carrierOnly (0.5f), 4096);

    EXPECT_EQ (loud, full);
    EXPECT_NEAR (voicerender::peakOf (full), 1.0f, 0.01f);
    for (size_t i = 0; i < full.size(); ++i)
        ASSERT_FLOAT_EQ (half[i], 0.5f * full[i]) << "sample " << i;
}

// Without feedback operator 4 is a plain sine, yet its feedback memory keeps following it.
TEST (VoiceFm, ZeroFeedbackLeavesOperatorFourAPlainSine)
{
    // Algorithm 5, only operator 4 heard (at half), ratio 3, decaying so slowly that it holds.
    const auto def = fmDef ({ { 0, 5.0f }, { 4, 3.0f }, { 5, 0.0f }, { 8, 1.0f }, { 12, 100.0f } });
    NoteSettings settings;
    settings.frequency = 100.0f;
    VoiceNote note (def, settings);
    const auto out = note.renderSamples (1024);

    for (size_t i = 0; i < out.size(); ++i)
    {
        const double phase = std::fmod (static_cast<double> (i + 1) * 3.0 * 100.0 / sampleRate, 1.0);
        ASSERT_NEAR (out[i], 0.5 * std::sin (twoPi * phase), 2.0e-3) << "sample " << i;
    }
    EXPECT_NE (note.voice.op4Feedback, 0.0f);

    auto withFeedback = def;
    withFeedback.params[13] = 1.0f;
    EXPECT_GT (largestDifference (out, renderFm (withFeedback, 1024)), 0.05f);
}

// In algorithm 0 only operator 1 is heard: the voice ends after the first released chunk in
// which its envelope is below 0.0001, however long the modulators ring.
TEST (VoiceFm, ChainEndsWithItsCarrier)
{
    auto def = fullFmDef();
    def.params[9] = 0.05f;
    def.params[10] = def.params[11] = def.params[12] = 5.0f;
    NoteSettings settings;
    settings.frequency = 200.0f;
    VoiceNote note (def, settings);

    float chunk[voiceChunkSize]{};
    int chunks = 0;
    while (note.voice.active && chunks < 1000)
    {
        note.renderChunk (chunk, voiceChunkSize);
        ++chunks;
        const bool carrierAudible = note.voice.opEnv[0] >= 1.0e-4f;
        ASSERT_EQ (note.voice.active, carrierAudible) << "chunk " << chunks;
        EXPECT_GT (note.voice.opEnv[1], 0.1f);
    }
    // 0.05 s falls by 60 dB; 80 dB more takes about 0.067 s in all.
    EXPECT_NEAR (static_cast<float> (chunks * voiceChunkSize) / sampleRate, 0.0667f, 0.002f);
}

// With two carriers (algorithm 3), the slower one keeps the voice alive.
TEST (VoiceFm, EveryCarrierCountsForTheEnd)
{
    auto def = fullFmDef();
    def.params[0] = 3.0f;
    def.params[9] = def.params[10] = def.params[12] = 0.05f;
    def.params[11] = 0.5f;
    NoteSettings settings;
    settings.frequency = 200.0f;
    VoiceNote note (def, settings);
    note.renderUntilEnd (static_cast<int> (0.4f * sampleRate));
    EXPECT_TRUE (note.voice.active);
    EXPECT_LT (note.voice.opEnv[0], 1.0e-4f);
    note.renderUntilEnd (static_cast<int> (1.0f * sampleRate));
    EXPECT_FALSE (note.voice.active);
}

// Algorithm 5 mixes operator 1 at full and the other three at half: four operators in phase
// peak at 2.5.
TEST (VoiceFm, AlgorithmFivePeaksAtTwoAndAHalf)
{
    // At a quarter of the sample rate the first sample sits at phase 0.25, the top of the sine.
    auto def = fullFmDef();
    def.params[0] = 5.0f;
    const auto out = renderFm (def, 64, sampleRate / 4.0f);
    EXPECT_NEAR (out[0], 2.5f, 1.0e-5f);
    EXPECT_NEAR (voicerender::peakOf (out), 2.5f, 1.0e-5f);
}

// The renderer adds into the mix and never overwrites what is there.
TEST (VoiceFm, RenderingAddsIntoTheBuffer)
{
    const auto& def = getSoundDef (31); // "FM Snare": noise, click-free, four operators
    ASSERT_EQ (def.kind, VoiceKind::fm);
    NoteSettings settings;
    VoiceNote clean (def, settings);
    VoiceNote mixed (def, settings);

    std::vector<float> alone (4096, 0.0f);
    std::vector<float> onTop (4096, 0.25f);
    clean.renderInto (alone.data(), static_cast<int> (alone.size()));
    mixed.renderInto (onTop.data(), static_cast<int> (onTop.size()));
    EXPECT_GT (voicerender::peakOf (alone), 0.01f);
    for (size_t i = 0; i < alone.size(); ++i)
        ASSERT_EQ (onTop[i], 0.25f + alone[i]) << "sample " << i;
}
