/*
 * Renders notes of the analog, hybrid and virtual analog kinds and compares them with formulas
 * written out here or with the state inside the voice. Most tests build a sound that leaves one
 * feature audible, wrap it in a VoiceNote and render it in one go, by chunk or sample by sample.
 * Single-sample rendering is used where phases or envelopes must be watched as they change. The
 * last tests run each analog sound of the table for length, level and correct mixing into the
 * buffer.
 */
#include "sounds/SoundDef.h"
#include "sounds/Voice.h"
#include "sounds/VoiceMath.h"
#include "tests/support/VoiceRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

using namespace voicerender;

namespace
{
constexpr float sampleRateHz = static_cast<float> (defaultSampleRate);
constexpr double twoPi = 6.283185307179586;

// A sound of the given kind: the kind's defaults (oscillator 1 a sine at level 1, nothing else
// audible) with overrides.
// Its base frequency is 100 Hz.
SoundDef analogSound (VoiceKind kind, std::initializer_list<ParamOverride> overrides)
{
    // The three empty macros add nothing, so the overrides reach the voice exactly as the test
    // gives them.
    return makeSoundDef ("Test", kind, SoundCategory::perc, 100.0f, overrides, SoundMacro{}, SoundMacro{},
                         SoundMacro{});
}

bool isAnalogKind (VoiceKind kind)
{
    return kind == VoiceKind::analog || kind == VoiceKind::hybrid || kind == VoiceKind::virtualAnalog;
}

// Collected from the table by kind, so a new analog row joins the tests at the end of the file
// without being listed.
std::vector<int> analogSoundIndices()
{
    std::vector<int> indices;
    for (int i = 0; i < soundCount; ++i)
        if (isAnalogKind (getSoundDef (i).kind))
            indices.push_back (i);
    return indices;
}
} // namespace

// --- oscillator 1: chords and unison ------------------------------------------------------------

struct ChordCase
{
    // Given to parameter 27, which is a float and may hold a fraction or a value past the last
    // row.
    float row;
    float detune;
    // Expected multiples of the note frequency, one for each chord voice that sounds; the size
    // also sets the expected level.
    std::vector<float> ratios;
};

TEST (VoiceAnalog, ChordRowsPlayTheirRatiosScaledByOneOverSqrtOfTheVoiceCount)
{
    // With row 0, detune 0.01 still plays one voice while 0.02 adds two more, 0.00036 above and
    // 0.00034 below the note. In row 5, detune 0.5 shifts the voices by 0.3 percent, alternately
    // down and up.
    const ChordCase cases[] = {
        { 0.0f, 0.0f, { 1.0f } },
        { 0.0f, 0.01f, { 1.0f } },
        { 0.0f, 0.02f, { 1.0f, 1.00036f, 0.99966f } },
        { 1.0f, 0.0f, { 1.0f, semitoneRatio (7) } },
        { 3.0f, 0.0f, { 1.0f, semitoneRatio (4), semitoneRatio (7) } },
        { 5.0f,
          0.5f,
          { 0.997f, semitoneRatio (3) * 1.003f, semitoneRatio (7) * 0.997f, semitoneRatio (10) * 1.003f } },
        { 7.0f, 0.0f, { 1.0f, semitoneRatio (3), semitoneRatio (10), semitoneRatio (14) } },
        { 2.5f, 0.0f, { 1.0f, semitoneRatio (3), semitoneRatio (7) } }, // halves round to even: row 2
        { 7.4f,
          0.0f,
          { 1.0f, semitoneRatio (3), semitoneRatio (10), semitoneRatio (14) } }, // rounded to row 7
        { 11.0f,
          0.0f,
          { 1.0f, semitoneRatio (3), semitoneRatio (10), semitoneRatio (14) } }, // clamped to row 7
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "row " << c.row << " detune " << c.detune);
        // virtualAnalog: no random detune, no clipping; a gate holds the amplitude at 1.
        const SoundDef def = analogSound (VoiceKind::virtualAnalog, { { 26, c.detune }, { 27, c.row } });
        // The one-second gate far outlasts the 2048 samples, about 43 ms, so no amplitude decay
        // enters the comparison.
        VoiceNote note (def, { 440.0f, 1.0f });
        std::vector<float> out (2048, 0.0f);
        note.renderInto (out.data(), static_cast<int> (out.size()));

        // Two voices are scaled by 0.707, three by 0.577 and four by 0.5.
        const double scale = 1.0 / std::sqrt (static_cast<double> (c.ratios.size()));
        for (size_t i = 0; i < out.size(); ++i)
        {
            double expected = 0.0;
            for (float ratio : c.ratios)
            {
                // i + 1, because the phase advances before the sample is taken: the first sample
                // of a 440 Hz voice is already 440 / 48000 = 0.00917 cycles in.
                const double cycles = static_cast<double> (i + 1) * 440.0 * ratio / defaultSampleRate;
                expected += std::sin (twoPi * (cycles - std::floor (cycles)));
            }
            ASSERT_NEAR (out[i], expected * scale, 1e-4) << "sample " << i;
        }
        // Phases 0 to 3 belong to the chord voices, 4 to oscillator 2, 5 to the modulation
        // oscillator and 6 to 11 to the metal squares. A chord voice that does not sound must stay
        // at its starting 0.
        for (size_t j = c.ratios.size(); j < 4; ++j)
            EXPECT_EQ (note.voice.phase[j], 0.0) << "unused chord voice " << j << " moved";
    }
}

// --- drive and clipping --------------------------------------------------------------------------

struct ShapingCase
{
    VoiceKind kind;
    float drive;
    float click; // the first sample of a click-only sound is exactly the click level
    float expectedFirstSample;
};

TEST (VoiceAnalog, DriveAndClippingShapeTheSumByKind)
{
    // At drive 0 only virtualAnalog lets 2.0 through. With drive on, analog and virtualAnalog give
    // the same value, so analog does not clip a second time. Drive 0.5 means gain 4: 0.2 becomes
    // 0.8, is clipped, then divided by softClip (4).
    const ShapingCase cases[] = {
        { VoiceKind::virtualAnalog, 0.0f, 2.0f, 2.0f },
        { VoiceKind::analog, 0.0f, 2.0f, softClip (2.0f) },
        { VoiceKind::hybrid, 0.0f, 2.0f, softClip (2.0f) },
        // Drive 2: gain 13, normaliser 1 / softClip (4.5), about 0.984.
        { VoiceKind::virtualAnalog, 2.0f, 0.1f, 0.98412f * softClip (1.3f) },
        { VoiceKind::analog, 2.0f, 0.1f, 0.98412f * softClip (1.3f) },
        { VoiceKind::virtualAnalog, 2.0f, 1.0f, 1.0f }, // saturated input lands on unity
        { VoiceKind::virtualAnalog, 0.5f, 0.2f, softClip (0.8f) / softClip (4.0f) },
        { VoiceKind::virtualAnalog, 5.0f, 0.1f, 0.98412f * softClip (1.3f) }, // drive limited to 2
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "kind " << static_cast<int> (c.kind) << " drive " << c.drive);
        // Parameter 1 at 0 silences oscillator 1, which the kind defaults would leave at level 1
        // on top of the click.
        const SoundDef def = analogSound (c.kind, { { 1, 0.0f }, { 20, c.click }, { 25, c.drive } });
        const std::vector<float> out = VoiceNote (def).renderUntilEnd (32);
        EXPECT_NEAR (out[0], c.expectedFirstSample, 1e-5f);
    }
}

TEST (VoiceAnalog, VirtualAnalogPassesALoudToneUnclippedWhereAnalogClipsIt)
{
    // Two pulses in unison sum to about 2 between their edges.
    const std::initializer_list<ParamOverride> loudTone = { { 0, 3.0f }, { 2, 3.0f }, { 3, 1.0f } };
    // The array behind an initializer_list lives as long as the list it initialises, so both
    // sounds can be built from loudTone.
    const SoundDef virtualAnalog = analogSound (VoiceKind::virtualAnalog, loudTone);
    const SoundDef analog = analogSound (VoiceKind::analog, loudTone);

    const float virtualPeak = peakOf (VoiceNote (virtualAnalog, { 0.0f, 0.1f }).renderUntilEnd (2048));
    const float analogPeak = peakOf (VoiceNote (analog, { 0.0f, 0.1f }).renderUntilEnd (2048));

    EXPECT_GT (virtualPeak, 1.9f);
    // If the clip rises with its input, the peak of the clipped note is the clipped peak of the
    // plain one. The tolerance leaves room for the analog note's random detune, which
    // virtualAnalog lacks.
    EXPECT_NEAR (analogPeak, softClip (virtualPeak), 1e-3f);
}

// --- output high-pass ----------------------------------------------------------------------------

struct HighPassCase
{
    // In hertz at the base frequency; the note scales it by its frequency divided by 100.
    float cutoffParam;
    float frequency; // the sound's base frequency is 100 Hz, so this sets the keytrack ratio
    bool on;
};

TEST (VoiceAnalog, OutputHighPassRunsOnlyAboveThirtyHertzAfterKeytracking)
{
    // The limit applies to the scaled cutoff: 20 at 200 Hz gives 40 and runs, while 60 at 50 Hz
    // gives exactly 30 and stays off.
    const HighPassCase cases[] = {
        { 20.0f, 100.0f, false }, { 30.0f, 100.0f, false }, { 40.0f, 100.0f, true },
        { 20.0f, 200.0f, true },  { 60.0f, 50.0f, false },  { 80.0f, 50.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "p28 " << c.cutoffParam << " at " << c.frequency << " Hz");
        // A saw, unclipped: the high-pass is then the only difference from the unfiltered note.
        const SoundDef plain = analogSound (VoiceKind::virtualAnalog, { { 0, 2.0f }, { 1, 0.5f } });
        const SoundDef filtered =
            analogSound (VoiceKind::virtualAnalog, { { 0, 2.0f }, { 1, 0.5f }, { 28, c.cutoffParam } });
        const std::vector<float> dry = VoiceNote (plain, { c.frequency }).renderUntilEnd (4096);
        VoiceNote filteredNote (filtered, { c.frequency });
        std::vector<float> wet (dry.size(), 0.0f);
        filteredNote.renderInto (wet.data(), static_cast<int> (wet.size()));

        // A second filter, set to the keytracked cutoff without resonance and fed the dry note in
        // order. It carries state from sample to sample, so it has to process each sample once.
        SvfFilter reference;
        setFilterCoefficients (reference, c.frequency / 100.0f * c.cutoffParam, 0.0f, sampleRateHz);
        float largestChange = 0.0f;
        for (size_t i = 0; i < wet.size(); ++i)
        {
            const float expected = c.on ? reference.process (dry[i]).high : dry[i];
            ASSERT_NEAR (wet[i], expected, 1e-5f) << "sample " << i;
            largestChange = std::max (largestChange, std::abs (wet[i] - dry[i]));
        }
        // Without this, a high-pass that hardly changes the signal would pass, since wet and
        // reference would both be close to dry. For the off case, a filter state still at 0 shows
        // that nothing went through it.
        if (c.on)
            EXPECT_GT (largestChange, 0.01f);
        else
            EXPECT_EQ (filteredNote.voice.filters[2].ic1eq, 0.0f) << "an off high-pass must not run";
    }
}

// --- clap hits and the end rule ------------------------------------------------------------------

TEST (VoiceAnalog, ClapRestartsTheNoiseEnvelopeEverySpacing)
{
    // "Clap Analog": 4 hits 0.011 s apart, 528 samples at 48 kHz.
    VoiceNote note (getSoundDef (5), engineNoteSettings (5, 0.25f));
    // The sample positions below follow from these two values, so a changed table row stops the
    // test here instead of giving a puzzling list of restarts.
    ASSERT_EQ (note.params[23], 4.0f);
    ASSERT_EQ (note.params[24], 0.011f);

    std::vector<int> restarts;
    float sample = 0.0f;
    // One sample per update so that the envelope can be watched; the coefficients are the same
    // in every chunk, so this renders what 32-sample chunks render.
    for (int rendered = 1; rendered <= 4000 && note.voice.active; ++rendered)
    {
        note.renderChunk (&sample, 1);
        // The envelope is exactly 1 only on the sample that restarts it. The note's own start is
        // not recorded, because the first check comes after one sample of decay.
        if (note.voice.noiseEnv == 1.0f)
            restarts.push_back (rendered);
    }
    // 0.011 x 48000 = 528, so restarts fall on the 528th, 1056th and 1584th sample. With the hit
    // at the start that makes four.
    EXPECT_EQ (restarts, (std::vector<int>{ 528, 1056, 1584 }));
}

TEST (VoiceAnalog, PendingClapHitsKeepAQuietVoiceAlive)
{
    // Only a click: without pending hits it has died away after a few milliseconds.
    const SoundDef single =
        analogSound (VoiceKind::analog, { { 1, 0.0f }, { 20, 1.0f }, { 23, 1.0f }, { 24, 0.011f } });
    // The noise level stays at 0, so the three later hits are inaudible. Only their being due can
    // keep this voice going after the click is gone.
    const SoundDef fourHits =
        analogSound (VoiceKind::analog, { { 1, 0.0f }, { 20, 1.0f }, { 23, 4.0f }, { 24, 0.011f } });

    VoiceNote shortNote (single);
    VoiceNote heldNote (fourHits);
    const int shortEnd = static_cast<int> (shortNote.renderUntilEnd (48000).size());
    const int heldEnd = static_cast<int> (heldNote.renderUntilEnd (48000).size());

    // Has to hold before the length means anything: a voice still active would merely have reached
    // the 48000-sample limit.
    ASSERT_FALSE (shortNote.voice.active);
    EXPECT_LE (shortEnd, 512);
    ASSERT_FALSE (heldNote.voice.active);
    EXPECT_GE (heldEnd, 1584);
    // The last hit falls at 3 x 528 = 1584; from there the quiet voice gets two more chunks to
    // notice that nothing is left.
    EXPECT_LE (heldEnd, 1584 + 2 * voiceChunkSize);
}

struct EndCase
{
    const char* what;
    std::vector<ParamOverride> overrides;
    // Accepted range for the length of the note: the minimum catches a voice cut off early, the
    // maximum one held by a silent source.
    float minSeconds;
    float maxSeconds;
};

TEST (VoiceAnalog, EndRuleWaitsOnlyForTheSourcesThatSound)
{
    // Parameter 21 is the decay of the tone and 22 that of noise and metal; 1, 10 and 8 are their
    // levels. In the first case the tone decays over 2 s but has level 0, so the note must end
    // soon after the 0.05 s of the noise.
    const EndCase cases[] = {
        // Tone off: its slow amplitude decay must not hold the voice.
        { "noise only", { { 1, 0.0f }, { 10, 1.0f }, { 21, 2.0f }, { 22, 0.05f } }, 0.05f, 0.1f },
        // Noise and metal off: their slow decay must not hold the voice.
        { "tone only", { { 21, 0.05f }, { 22, 2.0f } }, 0.05f, 0.1f },
        { "tone and noise", { { 10, 1.0f }, { 21, 0.05f }, { 22, 0.2f } }, 0.2f, 0.3f },
        { "metal and tone", { { 8, 1.0f }, { 21, 0.05f }, { 22, 0.2f } }, 0.2f, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The overrides sit in a vector, which cannot be passed as an initializer_list, so they
        // are written over the kind defaults by hand, in the same order makeSoundDef uses.
        SoundDef def = analogSound (VoiceKind::analog, {});
        for (const auto& o : c.overrides)
            def.params[o.index] = o.value;
        VoiceNote note (def);
        const auto out = note.renderUntilEnd (48000);
        ASSERT_FALSE (note.voice.active);
        const float seconds = static_cast<float> (out.size()) / sampleRateHz;
        EXPECT_GE (seconds, c.minSeconds);
        EXPECT_LE (seconds, c.maxSeconds);
    }
}

// --- pitch: detune, pitch envelope, sync, metal --------------------------------------------------

TEST (VoiceAnalog, AnalogAndHybridDetuneByUpToFourCentsVirtualAnalogPlaysExactly)
{
    for (VoiceKind kind : { VoiceKind::analog, VoiceKind::hybrid, VoiceKind::virtualAnalog })
    {
        for (uint32_t seed : { 1u, 2u, 77u })
        {
            SCOPED_TRACE (testing::Message() << "kind " << static_cast<int> (kind) << " seed " << seed);
            const SoundDef def = analogSound (kind, { { 0, 2.0f } });
            VoiceNote note (def, { 440.0f, 1.0f, 1.0f, seed });
            float out[voiceChunkSize]{};
            note.renderChunk (out, voiceChunkSize);

            // The detune is drawn from the seed and differs per note, so the test reads it from
            // the voice and checks what it does to the pitch.
            const double cents = kind == VoiceKind::virtualAnalog ? 0.0 : note.voice.randomDetune * 4.0;
            // One chunk at 440 Hz covers about 0.29 cycles, so the phase has not wrapped and can
            // be compared directly. Four cents change it by 0.23 percent, far more than the
            // tolerance of one in a million.
            const double expected = voiceChunkSize * 440.0 * std::exp2 (cents / 1200.0) / defaultSampleRate;
            EXPECT_NEAR (note.voice.phase[0], expected, expected * 1e-6);
        }
    }
}

TEST (VoiceAnalog, NoiseFilterCanFollowThePitchEnvelopeWhileOscillatorsKeepPitch)
{
    // Parameter 18 is the depth of the pitch envelope in semitones and 19 its decay; 12 and 13 are
    // cutoff and resonance of the noise filter.
    const std::initializer_list<ParamOverride> sweep = {
        { 10, 1.0f }, { 12, 1000.0f }, { 13, 0.6f }, { 18, -30.0f }, { 19, 0.05f }
    };
    SoundDef following = analogSound (VoiceKind::virtualAnalog, sweep);
    // The switch under test: the envelope then moves the noise filter and leaves the oscillators
    // alone.
    following.params[29] = 1.0f;
    // The same noise settings without an envelope, giving the phase that an unbent oscillator
    // reaches.
    const SoundDef steady =
        analogSound (VoiceKind::virtualAnalog, { { 10, 1.0f }, { 12, 1000.0f }, { 13, 0.6f } });
    const SoundDef bending = analogSound (VoiceKind::virtualAnalog, sweep);

    VoiceNote note (following);
    VoiceNote steadyNote (steady);
    VoiceNote bendingNote (bending);

    float out[voiceChunkSize]{};
    // 0 lets the first chunk pass the rising check; from the second chunk on it compares two real
    // cutoffs.
    float previousCutoffCoefficient = 0.0f;
    for (int chunk = 0; chunk < 8; ++chunk)
    {
        SCOPED_TRACE (testing::Message() << "chunk " << chunk);
        // Must be read before rendering: the cutoff is set from the envelope at the start of the
        // chunk, and by the end the envelope has decayed.
        const float envelopeAtStart = note.voice.pitchEnv;
        note.renderChunk (out, voiceChunkSize);
        steadyNote.renderChunk (out, voiceChunkSize);
        bendingNote.renderChunk (out, voiceChunkSize);

        // With the envelope at 1, the cutoff is 1000 x 2^(-30 / 12), about 177 Hz.
        SvfFilter expected;
        setFilterCoefficients (expected, 1000.0f * std::exp2 (-30.0f * envelopeAtStart / 12.0f), 0.6f,
                               sampleRateHz);
        EXPECT_FLOAT_EQ (note.voice.filters[0].a2, expected.a2);
        // The depth is negative: as the envelope decays the cutoff climbs back to 1000 Hz.
        EXPECT_GT (note.voice.filters[0].a2, previousCutoffCoefficient) << "cutoff moves chunk by chunk";
        previousCutoffCoefficient = note.voice.filters[0].a2;

        EXPECT_EQ (note.voice.phase[0], steadyNote.voice.phase[0]) << "oscillator must ignore the envelope";
        EXPECT_NE (bendingNote.voice.phase[0], steadyNote.voice.phase[0]) << "without the switch it bends";
    }
}

TEST (VoiceAnalog, HardSyncRestartsOscillatorTwoWithOscillatorOne)
{
    // Oscillator 2 is tuned 7 semitones up, a ratio of about 1.498, and parameter 6 turns the sync
    // on.
    const float ratio = semitoneRatio (7.0f);
    const SoundDef def = analogSound (VoiceKind::virtualAnalog,
                                      { { 0, 2.0f }, { 2, 2.0f }, { 3, 1.0f }, { 4, 7.0f }, { 6, 1.0f } });
    VoiceNote note (def, { 1100.0f, 1.0f });
    int wraps = 0;
    float sample = 0.0f;
    for (int i = 0; i < 1000; ++i) // 22.9 cycles
    {
        // The phase moves by 0.023 cycles a sample, so a lower value than before can only mean
        // that oscillator 1 has wrapped.
        const double before = note.voice.phase[0];
        note.renderChunk (&sample, 1);
        if (note.voice.phase[0] < before)
        {
            ++wraps;
            // The wrap falls between two samples. If oscillator 1 is 0.01 past its start,
            // oscillator 2 has run 1.498 times as far, to about 0.015; a plain reset to 0 would
            // fail here.
            EXPECT_NEAR (note.voice.phase[4], ratio * note.voice.phase[0], 1e-9) << "sample " << i;
        }
    }
    // 1000 x 1100 / 48000 = 22.9 cycles, so 22 complete ones.
    EXPECT_EQ (wraps, 22);
}

TEST (VoiceAnalog, MetalSquaresRunAtFixedRatiosOfHalfTheNotePitch)
{
    // Multiples of half the note frequency: at 300 Hz the squares run at 150 Hz, 222.45 Hz and so
    // on up to 584.55 Hz.
    constexpr float ratios[6] = { 1.0f, 1.483f, 1.8f, 2.546f, 2.63f, 3.897f };
    // A pitch envelope and the analog random detune, neither of which the metal follows.
    const SoundDef def = analogSound (VoiceKind::analog, { { 1, 0.0f }, { 8, 1.0f }, { 18, 24.0f } });
    VoiceNote note (def, { 300.0f });
    // The starting phases are read from the voice, before it renders, because the squares need not
    // start at 0.
    double expected[6];
    for (int k = 0; k < 6; ++k)
        expected[k] = note.voice.phase[6 + k];

    std::vector<float> out (320, 0.0f);
    note.renderInto (out.data(), static_cast<int> (out.size()));

    for (int k = 0; k < 6; ++k)
    {
        // The step is worked out in float but summed in double. The comparison allows only a few
        // last digits, so a step in double would drift away over 320 samples.
        const float increment = 300.0f * 0.5f * ratios[k] / sampleRateHz;
        for (size_t i = 0; i < out.size(); ++i)
        {
            expected[k] += increment;
            // The largest step is about 0.012 cycles, so one subtraction brings the phase back
            // below 1.
            if (expected[k] >= 1.0)
                expected[k] -= 1.0;
        }
        EXPECT_DOUBLE_EQ (note.voice.phase[6 + k], expected[k]) << "square " << k;
    }
}

TEST (VoiceAnalog, ModulationOscillatorWaveformsAreHeardDirectly)
{
    for (int waveform = 0; waveform < 4; ++waveform)
    {
        SCOPED_TRACE (testing::Message() << "waveform " << waveform);
        // Only the modulation oscillator, at level 1, three times the note frequency.
        const SoundDef def =
            analogSound (VoiceKind::virtualAnalog,
                         { { 1, 0.0f }, { 14, 1.0f }, { 15, static_cast<float> (waveform) }, { 16, 3.0f } });
        VoiceNote note (def, { 1000.0f, 1.0f });
        int holdChanges = 0;
        for (int i = 0; i < 200; ++i)
        {
            // Kept so that a new held value can be counted. The count is checked for each
            // waveform, so the hold must renew even while another waveform sounds.
            const float heldBefore = note.voice.sampleHold;
            float sample = 0.0f;
            note.renderChunk (&sample, 1);
            if (note.voice.sampleHold != heldBefore)
                ++holdChanges;

            // Read after rendering, because the sample is made from the phase that has already
            // advanced.
            const float angle = voiceTwoPi * static_cast<float> (note.voice.phase[5]);
            // In order: a sine, a sine bent by itself with depth 2.5, a sine driven by 4 into the
            // clip, and the held random value.
            const float expected = waveform == 0   ? std::sin (angle)
                                   : waveform == 1 ? std::sin (2.5f * std::sin (angle) + angle)
                                   : waveform == 2 ? softClip (4.0f * std::sin (angle))
                                                   : note.voice.sampleHold;
            ASSERT_NEAR (sample, expected, 1e-6f) << "sample " << i;
        }
        // A new random value at every cycle: 200 samples of 62.5 Hz cycles hold 12 wraps.
        EXPECT_EQ (holdChanges, 12);
    }
}

TEST (VoiceAnalog, OscillatorTwoModulatesTheFrequencyOfOscillatorOne)
{
    // Oscillator 2 silent but modulating: p7 switches it on.
    const SoundDef def = analogSound (VoiceKind::virtualAnalog, { { 2, 0.0f }, { 4, 5.0f }, { 7, 2.0f } });
    // Oscillator 2 runs 5 semitones above the 200 Hz note, so the 480 samples span more than two
    // of its cycles and both signs of its output.
    VoiceNote note (def, { 200.0f, 1.0f });
    bool sawFasterAndSlower[2] = { false, false };
    for (int i = 0; i < 480; ++i)
    {
        const double before = note.voice.phase[0];
        // The envelope is read before the sample and osc2Out after it, because oscillator 1 uses
        // the new output of oscillator 2 with the envelope not yet decayed.
        const float modEnvBefore = note.voice.modEnv;
        float sample = 0.0f;
        note.renderChunk (&sample, 1);

        // Deep FM runs the phase backwards at times: take the step that wraps least.
        double advance = note.voice.phase[0] - before;
        // A phase going from 0.998 to 0.002 differs by -0.996; subtracting the nearest whole
        // number, -1, leaves the true step of 0.004. Steps stay near 0.0125 or below, so the
        // nearest whole number is the right one.
        advance -= std::round (advance);
        // With the envelope at 1, an output of +1 gives three times the frequency and -1 gives
        // minus one times, which is how the phase comes to run backwards.
        const double expected = 200.0 / defaultSampleRate * (note.voice.osc2Out * 2.0 * modEnvBefore + 1.0);
        ASSERT_NEAR (advance, expected, 1e-6) << "sample " << i;
        sawFasterAndSlower[note.voice.osc2Out > 0.0f ? 0 : 1] = true;
    }
    // Without both signs the run would have checked the modulation in one direction only.
    EXPECT_TRUE (sawFasterAndSlower[0] && sawFasterAndSlower[1]);
}

// --- every analog sound of the table -------------------------------------------------------------

TEST (VoiceAnalog, EveryTableSoundRendersABoundedNoteThatEndsByItself)
{
    const std::vector<int> indices = analogSoundIndices();
    // Pins the number of analog rows, so the loop cannot pass by finding few or none.
    ASSERT_EQ (indices.size(), 24u);

    for (int index : indices)
    {
        VoiceNote note (getSoundDef (index), engineNoteSettings (index, 0.25f));
        SCOPED_TRACE (note.def.name);
        // The limit of ten seconds only stops a voice that never ends; the next check reports it.
        const auto out = note.renderUntilEnd (10 * static_cast<int> (defaultSampleRate));

        ASSERT_FALSE (note.voice.active) << "still sounding after 10 s";
        // A positive gate time is a lower bound for the length; a sound without one may end as
        // soon as it has died away.
        if (note.gateSeconds > 0.0f)
        {
            EXPECT_GT (static_cast<float> (out.size()), note.gateSeconds * sampleRateHz)
                << "ended during its gate";
        }
        // Comes before the peak because comparisons with NaN are false, so a broken sample could
        // slip through a maximum unnoticed.
        ASSERT_TRUE (allFinite (out));
        const float peak = peakOf (out);
        // The lower bound catches a silent sound and the upper one a runaway level.
        EXPECT_GT (peak, 0.01f);
        EXPECT_LT (peak, 2.0f);
    }
}

TEST (VoiceAnalog, RenderingAddsToTheBufferAndNeverOverwritesIt)
{
    for (int index : analogSoundIndices())
    {
        const NoteSettings settings = engineNoteSettings (index, 0.25f);
        const SoundDef& def = getSoundDef (index);
        SCOPED_TRACE (def.name);
        // Both notes get the same settings, so a second rendering can be compared sample by sample
        // with the first.
        const std::vector<float> alone = VoiceNote (def, settings).renderUntilEnd (4096);

        VoiceNote note (def, settings);
        // The buffer starts at 0.5, not 0: into an empty buffer, overwriting and adding would give
        // the same result.
        std::vector<float> mix (alone.size(), 0.5f);
        note.renderInto (mix.data(), static_cast<int> (mix.size()));

        // Adding to 0.5 in float rounds off the last digits of a quiet sample, so the difference
        // is compared with a small tolerance.
        for (size_t i = 0; i < mix.size(); ++i)
            ASSERT_NEAR (mix[i] - 0.5f, alone[i], 1e-6f) << "sample " << i;
    }
}
