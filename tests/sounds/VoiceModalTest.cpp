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
constexpr double pi = 3.14159265358979323846;

enum Model
{
    drum = 0,
    bar = 1,
    plate = 2,
    bell = 3,
    string = 4,
    tube = 5,
    shaker = 6
};

SoundDef modalDef (std::initializer_list<ParamOverride> overrides)
{
    return makeSoundDef ("Test Modal", VoiceKind::modal, SoundCategory::perc, 100.0f, overrides, SoundMacro{},
                         SoundMacro{}, SoundMacro{});
}

NoteSettings at (float frequency)
{
    NoteSettings settings;
    settings.frequency = frequency;
    return settings;
}

// The resonator coefficients of a note are set by its first chunk.
const Voice& afterFirstChunk (VoiceNote& note)
{
    float chunk[voiceChunkSize]{};
    note.renderChunk (chunk, voiceChunkSize);
    return note.voice;
}

// Frequency of mode j in Hz from its input coefficient sin(w) (valid below a quarter of the rate).
double modeFrequency (const Voice& voice, int j)
{
    return std::asin (static_cast<double> (voice.modeInput[j])) * sampleRate / (2.0 * pi);
}

// Time in seconds in which mode j falls by 60 dB, from its pole radius sqrt(a2).
double modeDecaySeconds (const Voice& voice, int j)
{
    const double radius = std::sqrt (static_cast<double> (voice.modeA2[j]));
    return -6.9078 / (sampleRate * std::log (radius));
}

// Period of a steady tone in samples: the first autocorrelation peak (of at least 0.8 of the
// best) among lags from 0.3 to 1.6 expected periods, refined by a parabola.
double measuredPeriod (const std::vector<float>& x, size_t start, size_t length, double expectedPeriod)
{
    const auto minLag = static_cast<size_t> (0.3 * expectedPeriod);
    const auto maxLag = static_cast<size_t> (1.6 * expectedPeriod) + 2;
    std::vector<double> r (maxLag + 2, 0.0);
    for (size_t lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0, energyA = 0.0, energyB = 0.0;
        for (size_t i = start; i < start + length; ++i)
        {
            sum += static_cast<double> (x[i]) * x[i + lag];
            energyA += static_cast<double> (x[i]) * x[i];
            energyB += static_cast<double> (x[i + lag]) * x[i + lag];
        }
        r[lag] = sum / std::sqrt (energyA * energyB + 1.0e-30);
    }
    double best = 0.0;
    for (size_t lag = minLag; lag <= maxLag; ++lag)
        best = std::max (best, r[lag]);
    for (size_t lag = minLag; lag <= maxLag; ++lag)
    {
        if (r[lag] >= 0.8 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1])
        {
            const double curvature = r[lag - 1] - 2.0 * r[lag] + r[lag + 1];
            const double offset = curvature < 0.0 ? 0.5 * (r[lag - 1] - r[lag + 1]) / curvature : 0.0;
            return static_cast<double> (lag) + offset;
        }
    }
    return 0.0;
}
} // namespace

// The bell's first ratio is 0.5 and inharmonicity stretches every ratio r to r^(1 + 0.25 i).
TEST (VoiceModal, BellFirstModeFollowsInharmonicity)
{
    VoiceNote plain (modalDef ({ { 0, bell }, { 2, 0.0f } }), at (440.0f));
    EXPECT_NEAR (modeFrequency (afterFirstChunk (plain), 0), 220.0, 0.05);
    VoiceNote stretched (modalDef ({ { 0, bell }, { 2, 0.2f } }), at (440.0f));
    EXPECT_NEAR (modeFrequency (afterFirstChunk (stretched), 0), 440.0 * std::pow (0.5, 1.05), 0.05);
}

// Modes above 0.45 of the sample rate are silenced: a bar at 1000 Hz keeps modes 1 to 6.
TEST (VoiceModal, ModesAboveTheLimitAreSilent)
{
    VoiceNote note (modalDef ({ { 0, bar }, { 2, 0.0f }, { 13, 12.0f } }), at (1000.0f));
    const auto& v = afterFirstChunk (note);
    for (int j = 0; j < 12; ++j)
    {
        SCOPED_TRACE (::testing::Message() << "mode " << j + 1);
        if (j < 6)
        {
            EXPECT_GT (v.modeGain[j], 0.0f);
            EXPECT_GT (v.modeA2[j], 0.0f);
        }
        else
        {
            EXPECT_EQ (v.modeInput[j], 0.0f);
            EXPECT_EQ (v.modeA1[j], 0.0f);
            EXPECT_EQ (v.modeA2[j], 0.0f);
            EXPECT_EQ (v.modeGain[j], 0.0f);
        }
    }
}

// Without damping every mode rings for the decay time; damping shortens higher modes by
// 1 / (3 d (ratio - first ratio) + 1).
TEST (VoiceModal, DampingShortensHigherModes)
{
    constexpr float decayTime = 0.5f;
    for (int model : { drum, bar, plate, bell })
    {
        SCOPED_TRACE (::testing::Message() << "model " << model);
        VoiceNote undamped (
            modalDef ({ { 0, float (model) }, { 1, 0.0f }, { 2, 0.0f }, { 7, decayTime }, { 13, 12.0f } }),
            at (50.0f));
        const auto& v = afterFirstChunk (undamped);
        for (int j = 0; j < 12; ++j)
            EXPECT_NEAR (modeDecaySeconds (v, j), decayTime, 0.01 * decayTime) << "mode " << j;
    }

    struct Case
    {
        Model model;
        int mode;
        double ratio;
        double firstRatio;
    };
    for (const Case c :
         { Case{ plate, 2, 1.98, 1.0 }, Case{ bell, 4, 2.0, 0.5 }, Case{ bar, 1, 2.756, 1.0 } })
    {
        SCOPED_TRACE (::testing::Message() << "model " << c.model << " mode " << c.mode);
        VoiceNote damped (
            modalDef ({ { 0, float (c.model) }, { 1, 1.0f }, { 2, 0.0f }, { 7, decayTime }, { 13, 12.0f } }),
            at (50.0f));
        const double expected = decayTime / (3.0 * (c.ratio - c.firstRatio) + 1.0);
        EXPECT_NEAR (modeDecaySeconds (afterFirstChunk (damped), c.mode), expected, 0.01 * expected);
    }
}

// Striking in the middle excites odd modes (weight 1.15) and leaves even ones at 0.15; a tilt of
// 1.3 keeps the weights as they are.
TEST (VoiceModal, StrikePositionWeightsTheModes)
{
    VoiceNote note (modalDef ({ { 0, drum }, { 6, 0.5f }, { 13, 12.0f }, { 14, 1.3f } }), at (100.0f));
    const auto& v = afterFirstChunk (note);
    for (int j = 0; j < 12; ++j)
        EXPECT_NEAR (v.modeGain[j], j % 2 == 0 ? 1.15f : 0.15f, 1.0e-5f) << "mode " << j + 1;
}

// The string is excited for one period of noise, the tube for its breath or a period if longer.
TEST (VoiceModal, LoopExcitationLength)
{
    struct Case
    {
        const char* what;
        Model model;
        float frequency;
        float breath;
        int samples;
    };
    for (const auto& c :
         { Case{ "tube breath", tube, 130.0f, 0.04f, 7680 }, Case{ "tube period", tube, 130.0f, 0.001f, 369 },
           Case{ "string", string, 110.0f, 0.04f, 436 } })
    {
        SCOPED_TRACE (c.what);
        VoiceNote note (modalDef ({ { 0, float (c.model) }, { 5, c.breath } }), at (c.frequency));
        std::vector<float> out (static_cast<size_t> (c.samples + 64), 0.0f);
        note.renderChunk (out.data(), voiceChunkSize);
        EXPECT_EQ (note.voice.exciterSamples, c.samples - voiceChunkSize);
        for (size_t start = voiceChunkSize; start + voiceChunkSize <= out.size(); start += voiceChunkSize)
            note.renderChunk (out.data() + start, voiceChunkSize);
        EXPECT_EQ (note.voice.exciterSamples, 0);
    }
}

// A loop longer than the delay line is limited to it and still plays cleanly.
// The loop never reads outside its delay line (the sanitizer build checks the reads): a loop
// longer than the line is limited to it, and a read just behind the write position wraps.
TEST (VoiceModal, LoopReadsStayInsideTheDelayLine)
{
    struct Case
    {
        const char* what;
        Model model;
        float frequency;
        float pitchDepth; // semitones
        float damping;
    };
    // An 8 Hz note lowered to 5 Hz by a slow pitch envelope would need 9600 samples.
    const float down = 12.0f * std::log2 (5.0f / 8.0f);
    const Case cases[] = {
        { "string at 5 Hz", string, 8.0f, down, 0.4f },
        { "tube at 5 Hz", tube, 8.0f, down, 0.4f },
        // Undamped, this note's delay is 239.00005 samples: 0.00005 behind the ring's start,
        // which single precision rounds to the ring's length itself.
        { "read rounding to the ring's end", string, 200.4174957f, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VoiceNote note (modalDef ({ { 0, float (c.model) },
                                    { 1, c.damping },
                                    { 7, 2.0f },
                                    { 8, c.pitchDepth },
                                    { 9, 100.0f } }),
                        at (c.frequency));
        const auto out = note.renderSamples (static_cast<int> (sampleRate));
        EXPECT_TRUE (voicerender::allFinite (out));
        EXPECT_GT (voicerender::peakOf (out), 0.01f);
        EXPECT_LT (voicerender::peakOf (out), 4.0f);
    }
}

// A gated shaker rattles evenly while the gate is open and dies away after it.
TEST (VoiceModal, GatedShakerRattlesForItsGate)
{
    auto def = getSoundDef (45); // "Shaker"
    ASSERT_EQ (def.kind, VoiceKind::modal);
    NoteSettings settings;
    settings.gateSeconds = 0.5f;
    VoiceNote note (def, settings);
    const auto held = note.renderSamples (static_cast<int> (0.45f * sampleRate));
    EXPECT_EQ (note.voice.shakerEnergy, 1.0f);
    const std::vector<float> lateInGate (held.end() - static_cast<long> (0.1f * sampleRate), held.end());
    EXPECT_GT (voicerender::peakOf (lateInGate), 0.01f);

    note.renderUntilEnd (static_cast<int> (3.0f * sampleRate));
    EXPECT_FALSE (note.voice.active);
    EXPECT_LT (note.voice.shakerEnergy, 0.001f);
}

// The renderer adds into the mix and never overwrites what is there.
TEST (VoiceModal, RenderingAddsIntoTheBuffer)
{
    for (int index : { 39, 43 }) // "Snare Modal" (resonators and noise), "Pluck" (loop)
    {
        const auto& def = getSoundDef (index);
        SCOPED_TRACE (def.name);
        ASSERT_EQ (def.kind, VoiceKind::modal);
        NoteSettings settings;
        VoiceNote clean (def, settings);
        VoiceNote mixed (def, settings);

        std::vector<float> alone (4096, 0.0f);
        std::vector<float> onTop (4096, -0.25f);
        clean.renderInto (alone.data(), static_cast<int> (alone.size()));
        mixed.renderInto (onTop.data(), static_cast<int> (onTop.size()));
        EXPECT_GT (voicerender::peakOf (alone), 0.01f);
        for (size_t i = 0; i < alone.size(); ++i)
            ASSERT_EQ (onTop[i], -0.25f + alone[i]) << "sample " << i;
    }
}

// The string and tube loops sound at the note's pitch (the loop filter may pull it a little).
TEST (VoiceModal, StringAndTubeSoundAtTheirPitch)
{
    for (int index : { 43, 44 }) // "Pluck", "Tube"
    {
        const auto& def = getSoundDef (index);
        for (float octaveFactor : { 1.0f, 4.0f })
        {
            const float frequency = def.baseFrequency * octaveFactor;
            SCOPED_TRACE (::testing::Message() << def.name << " at " << frequency << " Hz");
            NoteSettings settings;
            settings.frequency = frequency;
            settings.gateSeconds = voicerender::engineGateSeconds (def, 0.5f);
            VoiceNote note (def, settings);
            const auto out = note.renderSamples (static_cast<int> (0.5f * sampleRate));

            // Listen after the tube's breath (0.16 s) has ended.
            const double expected = sampleRate / frequency;
            const double period =
                measuredPeriod (out, static_cast<size_t> (0.2f * sampleRate), 4096, expected);
            ASSERT_GT (period, 0.0);
            EXPECT_NEAR (1200.0 * std::log2 (expected / period), 0.0, 20.0);
        }
    }
}
