/*
 * Checks a voice from its start to its rendered output, along with the helper functions it
 * computes with. Most tests follow the order a note needs: prepare() sets the rate and the delay
 * line, trigger() resets the state and seeds the random draws, and updateParameters() turns times
 * in seconds into sample counts. After that the envelope is stepped sample by sample or whole
 * chunks are rendered. Tests read the voice's public fields directly, so renaming a field or
 * changing its unit breaks them. The last part renders into buffers that already hold a signal,
 * because voices share one mix.
 */
#include "sounds/Voice.h"
#include "sounds/SoundDef.h"
#include "sounds/VoiceMath.h"
#include "sounds/WavetableBank.h"
#include "tests/support/VoiceRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
constexpr float rate = 48000.0f;
// Scales a 32-bit generator state to the range 0 to 1.
constexpr double twoToMinus32 = 1.0 / 4294967296.0;

SoundDef soundOfKind (VoiceKind kind)
{
    SoundDef def;
    // The kind has to be set before applyKindDefaults(), which gets nothing but def and so can
    // learn the kind only from there.
    def.kind = kind;
    applyKindDefaults (def);
    return def;
}

// A prepared voice at 48 kHz, started on def.
struct StartedVoice
{
    explicit StartedVoice (const SoundDef& def, uint32_t seed = 1)
    {
        voice.prepare (rate);
        voice.trigger (def, 1.0f, seed);
    }
    Voice voice;
};
} // namespace

// --- Random generator -------------------------------------------------------------------------

TEST (VoiceRandom, SeedOneStartsTheXorshiftSequenceFromOne)
{
    // From state 1 the first step gives 1 ^ (1 << 13) = 8193, the right shift by 17 adds nothing,
    // and 8193 ^ (8193 << 5) = 270369. Scaled by 2^-32, that is a first metal phase of about
    // 0.000063.
    StartedVoice v (soundOfKind (VoiceKind::analog), 1);
    // xorshift32 (13, 17, 5) from state 1: the six metal phases are its first six outputs.
    const uint32_t expected[] = { 270369u, 67634689u, 2647435461u, 307599695u, 2398689233u, 745495504u };
    for (int i = 0; i < voiceMetalCount; ++i)
        EXPECT_NEAR (v.voice.phase[voiceMetalPhase + i], expected[i] * twoToMinus32, 1e-7) << i;
    // The phases below the metal group start at exactly 0 and use up no draws, otherwise the
    // sequence above would be shifted.
    for (int i = 0; i < voiceMetalPhase; ++i)
        EXPECT_EQ (v.voice.phase[i], 0.0);

    // Draws seven and eight are mapped to -1..1 as 2u - 1: 632435482 gives u = 0.1473 and a detune
    // of about -0.7055. The order of the draws is part of the contract, since an extra draw in
    // trigger() would change each value after it and so the sound of a given seed.
    EXPECT_NEAR (v.voice.randomDetune, 2.0 * 632435482u * twoToMinus32 - 1.0, 1e-6);
    EXPECT_NEAR (v.voice.sampleHold, 2.0 * 435756210u * twoToMinus32 - 1.0, 1e-6);
    EXPECT_EQ (v.voice.rngState, 435756210u); // the state of the eighth draw
}

// Xorshift maps state 0 to 0 for ever, so a zero seed has to be replaced by another constant
// before the first draw.
TEST (VoiceRandom, SeedZeroStartsFromTheGoldenRatioConstant)
{
    StartedVoice zero (soundOfKind (VoiceKind::analog), 0);
    StartedVoice golden (soundOfKind (VoiceKind::analog), 0x9E3779B9u);
    EXPECT_NE (zero.voice.rngState, 0u);
    EXPECT_EQ (zero.voice.rngState, golden.voice.rngState);
    EXPECT_EQ (zero.voice.phase[voiceMetalPhase], golden.voice.phase[voiceMetalPhase]);
    EXPECT_NEAR (zero.voice.phase[voiceMetalPhase], 1359758873u * twoToMinus32, 1e-7);
}

TEST (VoiceRandom, DrawsStayInTheirRanges)
{
    // Neither prepare() nor trigger() is called: a newly built voice must already hold a generator
    // state that yields varied draws.
    Voice voice;
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float u = voice.unitDraw();
        lowest = std::min (lowest, u);
        highest = std::max (highest, u);
        const float b = voice.bipolarDraw();
        ASSERT_GE (b, -1.0f);
        ASSERT_LE (b, 1.0f);
    }
    EXPECT_GE (lowest, 0.0f);
    EXPECT_LT (lowest, 0.001f);
    // The upper limit is inclusive because a state close to 2^32 becomes exactly 1.0 when it is
    // rounded to single precision.
    EXPECT_LE (highest, 1.0f);
    EXPECT_GT (highest, 0.999f);
}

// --- Start and control-rate set-up ------------------------------------------------------------

TEST (VoiceStart, PrepareSizesTheDelayLineAndSwitchesTheVoiceOff)
{
    StartedVoice v (soundOfKind (VoiceKind::modal));
    ASSERT_TRUE (v.voice.active);
    // Preparing again while a note sounds must end that note, since its coefficients and sample
    // counts belong to the old rate.
    v.voice.prepare (44100.0);
    EXPECT_FALSE (v.voice.active);
    EXPECT_EQ (v.voice.sampleRate, 44100.0f);
    ASSERT_EQ (v.voice.buffer.size(), static_cast<size_t> (delayLineSize));
    for (float s : v.voice.buffer)
        ASSERT_EQ (s, 0.0f);
}

TEST (VoiceStart, TriggerRestartsEveryEnvelopeAndClearsFilterStates)
{
    const SoundDef def = soundOfKind (VoiceKind::modal);
    StartedVoice v (def);
    Voice& voice = v.voice;
    // Each field set from here on gets a value that trigger() must replace, so a forgotten reset
    // shows up below.
    voice.releasing = true;
    voice.envStage = envStageRelease;
    voice.ampEnv = voice.noiseEnv = voice.pitchEnv = voice.modEnv = voice.clickEnv = 0.1f;
    voice.opEnv[2] = 0.0f;
    voice.modeY1[3] = 0.5f;
    voice.buffer[100] = 0.7f;
    voice.writeIndex = 55;
    setFilterCoefficients (voice.filters[voiceNoiseFilter], 1000.0f, 0.5f, rate);
    // The copy is taken before process() runs, so it holds the tuned coefficients. The sample
    // processed next fills the filter's two state values, which trigger() must clear while the
    // coefficients stay as they are.
    const SvfFilter tuned = voice.filters[voiceNoiseFilter];
    voice.filters[voiceNoiseFilter].process (1.0f);

    voice.trigger (def, 0.5f, 9);

    EXPECT_TRUE (voice.active);
    EXPECT_FALSE (voice.releasing);
    EXPECT_TRUE (voice.firstUpdate);
    EXPECT_EQ (voice.envStage, envStageAttack);
    EXPECT_EQ (voice.velocityGain, 0.5f);
    EXPECT_EQ (voice.sound, &def);
    EXPECT_EQ (voice.kind, static_cast<int32_t> (VoiceKind::modal));
    // These restart at 1, not 0. The first five were lowered to 0.1 above, so for them the check
    // proves a reset and not just an initial value.
    for (float env :
         { voice.ampEnv, voice.noiseEnv, voice.pitchEnv, voice.modEnv, voice.clickEnv, voice.morphEnv,
           voice.exciterEnv, voice.shakerEnergy, voice.peakFollower, voice.releaseLevel })
        EXPECT_EQ (env, 1.0f);
    EXPECT_EQ (voice.opEnv[2], 1.0f);
    EXPECT_EQ (voice.modeY1[3], 0.0f);
    EXPECT_EQ (voice.buffer[100], 0.0f); // a modal note starts from a silent delay line
    EXPECT_EQ (voice.writeIndex, 0);
    EXPECT_EQ (voice.decimatorPhase, 1.0f);
    EXPECT_EQ (voice.reader2Phase, 0.25);

    const SvfFilter& f = voice.filters[voiceNoiseFilter];
    EXPECT_EQ (f.ic1eq, 0.0f);
    EXPECT_EQ (f.ic2eq, 0.0f);
    EXPECT_EQ (f.a1, tuned.a1);
    EXPECT_EQ (f.k, tuned.k);
}

struct FrequencyCase
{
    float sampleRate;
    float requested;
    // The value expected in noteFrequency after clamping.
    float stored;
};

TEST (VoiceStart, NoteFrequencyIsClampedToEightHzAndNearNyquist)
{
    // The upper limit is 0.45 of the sample rate: 0.45 x 48000 = 21600 and 0.45 x 44100 = 19845.
    // Negative requests end at the 8 Hz floor like other low ones.
    const FrequencyCase cases[] = {
        { 48000, 2, 8 },         { 48000, 7.99f, 8 },     { 48000, 8, 8 },  { 48000, 440, 440 },
        { 48000, 30000, 21600 }, { 44100, 30000, 19845 }, { 48000, -5, 8 },
    };
    const SoundDef def = soundOfKind (VoiceKind::fm);
    const float params[soundParamCount] = {};
    for (const auto& c : cases)
    {
        Voice voice;
        voice.prepare (c.sampleRate);
        voice.trigger (def, 1.0f, 1);
        voice.updateParameters (params, c.requested, 1.0f, 0.0f, 0.0f);
        EXPECT_FLOAT_EQ (voice.noteFrequency, c.stored) << c.requested << " Hz at " << c.sampleRate;
    }
}

TEST (VoiceStart, OnlyTheFirstUpdateSetsHoldAndClapCounts)
{
    const SoundDef def = soundOfKind (VoiceKind::analog);
    StartedVoice v (def);
    float params[soundParamCount] = {};
    params[23] = 4;
    params[24] = 0.011f;
    // The last three arguments are decay scale, attack seconds and gate seconds. At 48 kHz the
    // 0.01 s gate gives 480 samples, four hits leave 3 repeats after the first, and the 0.011 s
    // spacing gives 528 samples.
    v.voice.updateParameters (params, 100.0f, 1.0f, 0.0f, 0.01f);
    EXPECT_EQ (v.voice.holdSamples, 480.0f);
    EXPECT_EQ (v.voice.clapRepeatsLeft, 3);
    EXPECT_FLOAT_EQ (v.voice.clapCountdown, 528.0f);

    params[23] = 8;
    params[1] = 0.3f;
    // Taken afresh, this call would give a hold of 48000 samples and 7 repeats. Both must keep
    // their first values, or each later update would restart the gate and the claps of a sounding
    // note.
    v.voice.updateParameters (params, 200.0f, 2.0f, 0.01f, 1.0f);
    EXPECT_EQ (v.voice.holdSamples, 480.0f);
    EXPECT_EQ (v.voice.clapRepeatsLeft, 3);
    // Everything else follows every update.
    EXPECT_EQ (v.voice.params[1], 0.3f);
    EXPECT_EQ (v.voice.noteFrequency, 200.0f);
    EXPECT_EQ (v.voice.decayScale, 2.0f);
    EXPECT_FLOAT_EQ (v.voice.attackIncrement, 1.0f / 480.0f);
}

struct ClapCase
{
    float hits; // params[23]
    // Hits still to come after the first one, so one less than the rounded count and never below
    // 0.
    int32_t repeatsLeft;
};

TEST (VoiceStart, ClapHitsComeFromParameter23RoundedAndClamped)
{
    // 2.5 and 3.5 round to the even neighbour: 2 and 4 hits.
    const ClapCase cases[] = { { 0, 0 }, { 1, 0 }, { 2.5f, 1 }, { 3.5f, 3 }, { 4, 3 }, { 8, 7 }, { 12, 7 } };
    for (VoiceKind kind : { VoiceKind::analog, VoiceKind::hybrid, VoiceKind::virtualAnalog })
    {
        for (const auto& c : cases)
        {
            StartedVoice v (soundOfKind (kind));
            float params[soundParamCount] = {};
            params[23] = c.hits;
            v.voice.updateParameters (params, 100.0f, 1.0f, 0.0f, 0.0f);
            EXPECT_EQ (v.voice.clapRepeatsLeft, c.repeatsLeft) << "params[23] = " << c.hits;
            EXPECT_FLOAT_EQ (v.voice.clapCountdown, 48.0f); // spacing floor 1 ms
        }
    }

    // An FM voice does not take a clap count from parameter 23, so the value 4 leaves it at 0.
    StartedVoice fm (soundOfKind (VoiceKind::fm));
    float params[soundParamCount] = {};
    params[23] = 4;
    fm.voice.updateParameters (params, 100.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ (fm.voice.clapRepeatsLeft, 0);
}

struct ExciterCase
{
    float model;        // params[0]
    float exciterDecay; // params[5]
    float frequency;
    int32_t samples;
};

TEST (VoiceStart, ModalExcitationLengthFollowsTheModel)
{
    // One period is 48000 / 110 = 436.4, so 436 samples, or 48000 / 130 = 369.2, so 369. For the
    // tube, 4 x 0.04 s x 48000 = 7680 samples; with 0.001 s the breath would be 192 samples, less
    // than a period, so 369 is used. Model 4.5 becomes 4 because halves round to the even
    // neighbour.
    const ExciterCase cases[] = {
        { 4, 0.01f, 110, 436 },    // string: one period of noise
        { 4.5f, 0.01f, 110, 436 }, // rounds to the string
        { 5, 0.04f, 130, 7680 },   // tube: 4 x p5 seconds of breath
        { 5, 0.001f, 130, 369 },   // ... but at least one period
        { 0, 0.04f, 130, 1 },      // resonator models: a one-sample impulse
        { 6, 0.04f, 130, 1 },
    };
    for (const auto& c : cases)
    {
        StartedVoice v (soundOfKind (VoiceKind::modal));
        float params[soundParamCount] = {};
        params[0] = c.model;
        params[5] = c.exciterDecay;
        v.voice.updateParameters (params, c.frequency, 1.0f, 0.0f, 0.0f);
        EXPECT_EQ (v.voice.exciterSamples, c.samples) << "model " << c.model;
    }
}

// --- Gate envelope ----------------------------------------------------------------------------

namespace
{
// Returns a voice that is ready for advanceEnvelope(), with its times already converted to
// samples. With all parameters at 0, the gain, attack and gate are what shape the result.
Voice startedWith (float attackSeconds, float gateSeconds, float gain = 0.8f)
{
    Voice voice;
    voice.prepare (rate);
    // Static because the voice keeps the address of its definition, and the returned voice
    // outlives this call.
    static const SoundDef def = soundOfKind (VoiceKind::analog);
    voice.trigger (def, gain, 1);
    const float params[soundParamCount] = {};
    voice.updateParameters (params, 100.0f, 1.0f, attackSeconds, gateSeconds);
    return voice;
}
} // namespace

TEST (VoiceEnvelope, ZeroAttackIsFullOnTheFirstSampleAndZeroGateReleasesOnTheSecond)
{
    Voice voice = startedWith (0.0f, 0.0f);
    EXPECT_EQ (voice.attackIncrement, 1.0f);
    // An increment of 1 completes the attack in one step. Each call returns its gain and then
    // moves the stage on, so the hold stage lasts one call even with a gate of 0, and the second
    // sample is still at the full 0.8.
    EXPECT_EQ (voice.advanceEnvelope(), 0.8f);
    EXPECT_EQ (voice.envStage, envStageHold);
    EXPECT_EQ (voice.advanceEnvelope(), 0.8f);
    EXPECT_EQ (voice.envStage, envStageRelease);
    voice.advanceEnvelope();
    EXPECT_EQ (voice.envStage, envStageRelease);
    EXPECT_TRUE (voice.active); // the stage alone never ends a note
}

TEST (VoiceEnvelope, AttackRampsAndGateHolds)
{
    Voice shortAttack = startedWith (0.0004f, 0.0f); // under half a millisecond counts as none
    EXPECT_EQ (shortAttack.attackIncrement, 1.0f);

    Voice voice = startedWith (0.001f, 0.01f);
    int samples = 0;
    float previous = 0.0f;
    while (voice.envStage == envStageAttack)
    {
        const float gain = voice.advanceEnvelope();
        EXPECT_GT (gain, previous);
        previous = gain;
        ++samples;
    }
    // 0.001 s is 48 samples. The tolerance of one allows for rounding as 1/48 is added up in
    // single precision.
    EXPECT_NEAR (samples, 48, 1);
    EXPECT_EQ (voice.attackLevel, 1.0f);

    int held = 0;
    while (voice.envStage == envStageHold)
    {
        EXPECT_EQ (voice.advanceEnvelope(), 0.8f);
        ++held;
    }
    // The full 0.01 s is counted after the attack has ended, so a longer attack does not shorten
    // the hold.
    EXPECT_EQ (held, 480);
}

TEST (VoiceEnvelope, ReleaseFadesOutInAbout55Milliseconds)
{
    Voice voice = startedWith (0.0f, 1.0f, 1.0f);
    // The first step completes the attack, so the fade starts from full level.
    voice.advanceEnvelope();
    voice.releasing = true;
    int samples = 0;
    float previous = 1.0f;
    // The sample limit keeps the test from hanging if the release never switches the voice off.
    while (voice.active && samples < 10000)
    {
        const float gain = voice.advanceEnvelope();
        EXPECT_LT (gain, previous);
        previous = gain;
        ++samples;
    }
    EXPECT_NEAR (samples, 2627, 1);
    EXPECT_EQ (voice.envStage, envStageHold); // still within its gate: the release cuts it short
}

// The engine starts a choke inside a chunk that the voice has already rendered: those samples
// must fade exactly as the envelope would have faded them, and end where it would have ended.
TEST (VoiceEnvelope, ReleaseOfRenderedSamplesFadesAsTheEnvelopeWould)
{
    Voice reference = startedWith (0.0f, 1.0f);
    // The copy shares the exact envelope state, which lets the two ways of releasing be compared
    // with exact equality.
    Voice voice = reference;
    const float held = reference.advanceEnvelope(); // attack done: the level every sample had
    voice.advanceEnvelope();

    reference.releasing = true;
    std::vector<float> expected;
    while (reference.active && expected.size() < 10000)
        expected.push_back (reference.advanceEnvelope());
    ASSERT_FALSE (reference.active);
    expected.back() = 0.0f; // the sample that switched the voice off is not written

    // The buffer runs 100 samples past the end of the fade, to check that what follows the end is
    // set to silence and does not keep its held level.
    std::vector<float> rendered (expected.size() + 100, held);
    voice.releaseRendered (rendered.data(), static_cast<int32_t> (rendered.size()));
    EXPECT_TRUE (voice.releasing);
    EXPECT_FALSE (voice.active);
    for (size_t i = 0; i < rendered.size(); ++i)
        ASSERT_EQ (rendered[i], i < expected.size() ? expected[i] : 0.0f) << "sample " << i;

    // A voice that already releases has faded what it rendered: a second choke changes nothing.
    std::vector<float> again (32, held);
    voice.releaseRendered (again.data(), 32);
    EXPECT_EQ (again, std::vector<float> (32, held));
}

// --- Shared DSP helpers -----------------------------------------------------------------------

TEST (VoiceMath, SoftClipReachesOneAtThreeAndFlattensBeyondTheClamp)
{
    // The expected values are those of x(27 + x²) / (27 + 9x²) with x limited to ±4.5. For x = 1
    // that is 28 / 36, for x = 3 it is 108 / 108, and for x = 4.5 it is 212.625 / 209.25 = 1.0161.
    // The output can therefore exceed 1 by about 1.6 percent.
    EXPECT_EQ (softClip (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (softClip (3.0f), 1.0f);
    EXPECT_FLOAT_EQ (softClip (-3.0f), -1.0f);
    EXPECT_FLOAT_EQ (softClip (1.0f), 28.0f / 36.0f);
    EXPECT_NEAR (softClip (4.5f), 1.0161, 1e-4);
    EXPECT_EQ (softClip (10.0f), softClip (4.5f));
    EXPECT_EQ (softClip (-1.0e6f), -softClip (4.5f));
    for (float x = 0.0f; x < 4.5f; x += 0.01f)
        ASSERT_LE (softClip (x), softClip (x + 0.01f)) << x;
}

TEST (VoiceMath, DecayCoefficientFallsSixtyDecibelsInItsTime)
{
    const float coefficient = decayCoefficient (0.5f, rate);
    // A fall of 60 dB is a factor of 0.001, reached by multiplying by the coefficient once per
    // sample for 0.5 x 48000 = 24000 samples.
    EXPECT_NEAR (std::pow (static_cast<double> (coefficient), 0.5 * rate), 0.001, 0.00002);
    // Zero and negative times are raised to the shortest decay, so the coefficient stays usable
    // for them.
    EXPECT_EQ (decayCoefficient (0.0f, rate), decayCoefficient (minDecaySeconds, rate));
    EXPECT_EQ (decayCoefficient (-1.0f, rate), decayCoefficient (minDecaySeconds, rate));
    EXPECT_NEAR (std::pow (static_cast<double> (decayCoefficient (clickDecaySeconds, rate)), 192.0), 0.001,
                 0.00002);
}

TEST (VoiceMath, NearestRoundsHalvesToEven)
{
    EXPECT_EQ (nearest (2.5f), 2);
    EXPECT_EQ (nearest (3.5f), 4);
    EXPECT_EQ (nearest (-0.5f), 0);
    EXPECT_EQ (nearest (-1.6f), -2);
    EXPECT_EQ (nearest (7.4f), 7);
}

TEST (VoiceMath, PolyBlepCorrectsOnlyNearTheStep)
{
    const float dt = 0.01f;
    EXPECT_EQ (polyBlep (0.5f, dt), 0.0f);
    // Just after the step, x = t / dt gives 2x - x² - 1: -1 at x = 0 and -0.25 at x = 0.5. Just
    // before the wrap, x = (t - 1) / dt gives x² + 2x + 1, which is 0.25 at x = -0.5.
    EXPECT_FLOAT_EQ (polyBlep (0.0f, dt), -1.0f);
    EXPECT_NEAR (polyBlep (0.005f, dt), -0.25f, 1e-5f);
    EXPECT_NEAR (polyBlep (0.995f, dt), 0.25f, 1e-5f);
    EXPECT_EQ (polyBlep (0.3f, 0.0f), 0.0f); // a standing oscillator: no division by zero
}

struct WaveCase
{
    int32_t waveform;
    float t;
    float pulseWidth;
    float value;
};

TEST (VoiceMath, OscillatorWaveforms)
{
    const float dt = 0.001f;
    // The triangle rises as 4t to its top at 0.25, falls to -1 at 0.75 and then follows 4t - 4, so
    // 0.9 gives -0.4. The saw is 2t - 1. At a step, subtracting the polyBlep value of -1 turns -1
    // into 0, the middle of the jump, both for the saw at t = 0 and for the square at t = 0.5.
    const WaveCase cases[] = {
        { 0, 0.25f, 0.5f, 1.0f },  { 0, 0.75f, 0.5f, -1.0f },                          // sine
        { 1, 0.125f, 0.5f, 0.5f }, { 1, 0.25f, 0.5f, 1.0f },  { 1, 0.5f, 0.5f, 0.0f }, // triangle
        { 1, 0.75f, 0.5f, -1.0f }, { 1, 0.9f, 0.5f, -0.4f },  { 2, 0.25f, 0.5f, -0.5f },
        { 2, 0.5f, 0.5f, 0.0f },   { 2, 0.0f, 0.5f, 0.0f },                              // saw, smoothed wrap
        { 3, 0.25f, 0.5f, 1.0f },  { 3, 0.75f, 0.5f, -1.0f }, { 3, 0.5f, 0.25f, -1.0f }, // pulse
        { 3, 0.1f, 0.25f, 1.0f },  { 9, 0.75f, 0.5f, -1.0f }, // any other value is a pulse
        { 3, 0.5f, 0.5f, 0.0f },                              // mid-step of a square
    };
    for (const auto& c : cases)
        EXPECT_NEAR (oscillatorValue (c.waveform, c.t, dt, c.pulseWidth), c.value, 1e-5f)
            << "waveform " << c.waveform << " at " << c.t;
}

// --- State-variable filter --------------------------------------------------------------------

namespace
{
struct Gains
{
    float low, band, high;
};

// Steady-state peak of each output for a unit sine at frequency.
Gains measureGains (float cutoff, float resonance, float frequency)
{
    SvfFilter filter;
    setFilterCoefficients (filter, cutoff, resonance, rate);
    Gains peak{ 0, 0, 0 };
    // One second of output is skipped so that the start-up transient has died away. The 4800
    // samples measured after it hold ten full cycles of the lowest test tone, 100 Hz.
    const int settle = static_cast<int> (rate);
    for (int i = 0; i < settle + 4800; ++i)
    {
        const auto y = filter.process (std::sin (voiceTwoPi * frequency * static_cast<float> (i) / rate));
        if (i >= settle)
        {
            peak.low = std::max (peak.low, std::abs (y.low));
            peak.band = std::max (peak.band, std::abs (y.band));
            peak.high = std::max (peak.high, std::abs (y.high));
        }
    }
    return peak;
}

void expectSameCoefficients (const SvfFilter& a, const SvfFilter& b)
{
    EXPECT_EQ (a.a1, b.a1);
    EXPECT_EQ (a.a2, b.a2);
    EXPECT_EQ (a.a3, b.a3);
    EXPECT_EQ (a.k, b.k);
}
} // namespace

TEST (VoiceFilter, CutoffAndResonanceAreClamped)
{
    SvfFilter a, b;
    setFilterCoefficients (a, 5.0f, 0.3f, rate);
    setFilterCoefficients (b, 10.0f, 0.3f, rate);
    expectSameCoefficients (a, b);

    setFilterCoefficients (a, 30000.0f, 0.3f, rate);
    // The cutoff is limited to 0.49 of the rate, 23520 Hz here, which keeps it below half the
    // sample rate.
    setFilterCoefficients (b, 0.49f * rate, 0.3f, rate);
    expectSameCoefficients (a, b);

    setFilterCoefficients (a, 1000.0f, 1.0f, rate);
    // The damping k is 2 - 1.98 x resonance, with resonance limited to 0..1. It runs from 2 down
    // to 0.02 and never reaches 0, so some damping is left at full resonance.
    EXPECT_NEAR (a.k, 0.02f, 1e-6f);
    setFilterCoefficients (b, 1000.0f, 3.0f, rate);
    expectSameCoefficients (a, b);
    setFilterCoefficients (a, 1000.0f, -1.0f, rate);
    EXPECT_EQ (a.k, 2.0f);
}

TEST (VoiceFilter, OutputsAreLowBandAndHighPass)
{
    const Gains below = measureGains (1000.0f, 0.0f, 100.0f);
    EXPECT_GT (below.low, 0.98f);
    EXPECT_LT (below.high, 0.02f);

    const Gains above = measureGains (1000.0f, 0.0f, 10000.0f);
    EXPECT_LT (above.low, 0.02f);
    EXPECT_GT (above.high, 0.98f);

    // At the cutoff the band-pass gain is 1 / k.
    EXPECT_NEAR (measureGains (1000.0f, 0.0f, 1000.0f).band, 0.5f, 0.01f);
    // Resonance 0.5 gives k = 2 - 0.99 = 1.01, and 0.9 gives k = 2 - 1.782 = 0.218, a gain of
    // about 4.59. The tolerance is wider there because the peak is higher.
    EXPECT_NEAR (measureGains (1000.0f, 0.5f, 1000.0f).band, 1.0f / 1.01f, 0.01f);
    EXPECT_NEAR (measureGains (1000.0f, 0.9f, 1000.0f).band, 1.0f / 0.218f, 0.05f);
}

// --- Dispatch ---------------------------------------------------------------------------------

TEST (VoiceRender, SamplerAndAudioInputEndAfterOneChunkAndAddNothing)
{
    for (int index : { 46, 47, 48, 49 })
    {
        const SoundDef& def = getSoundDef (index);
        // Guards the table indices: if the table is reordered, the test stops here and does not
        // check some other kind.
        ASSERT_TRUE (def.kind == VoiceKind::sampler || def.kind == VoiceKind::audioInput) << def.name;
        voicerender::VoiceNote note (def);
        float out[voiceChunkSize];
        // A buffer that is not silent reveals overwriting with zeros as well as added signal.
        std::fill (std::begin (out), std::end (out), 0.125f);
        note.renderChunk (out, voiceChunkSize);
        EXPECT_FALSE (note.voice.active) << def.name;
        for (float s : out)
            ASSERT_EQ (s, 0.125f) << def.name;
    }
}

TEST (VoiceRender, InactiveSoundlessOrUnknownVoicesRenderNothing)
{
    float out[voiceChunkSize];
    std::fill (std::begin (out), std::end (out), -0.5f);

    Voice idle;
    idle.prepare (rate);
    idle.render (out, voiceChunkSize);

    Voice soundless;
    soundless.prepare (rate);
    // Made active by hand without trigger(), so there is no sound to play; render() must return
    // without output and leave the active flag alone.
    soundless.active = true;
    soundless.render (out, voiceChunkSize);
    EXPECT_TRUE (soundless.active);

    StartedVoice unknown (soundOfKind (VoiceKind::fm));
    // Set after the start, because trigger() stores the kind of its definition. No renderer
    // matches 9, so nothing is written and nothing ends the note.
    unknown.voice.kind = 9;
    unknown.voice.render (out, voiceChunkSize);
    EXPECT_TRUE (unknown.voice.active);

    // One check covers the three voices, as they all rendered into the same buffer.
    for (float s : out)
        ASSERT_EQ (s, -0.5f);
}

// Every sound renders the same note into a silent buffer and into one that already holds a
// signal: the difference must be exactly what was there, so no renderer overwrites the mix.
TEST (VoiceRender, EverySoundAddsToTheMixAndNeverOverwritesIt)
{
    // The wavetable sounds read the shared bank, which needs a holder, like a live processor.
    struct BankHold
    {
        // Holding the bank through an object releases it even when a failed ASSERT leaves the test
        // early.
        BankHold() { bw::acquireBank(); }
        ~BankHold() { bw::releaseBank(); }
    } bankHold;

    // Half a second, twice the 0.25 s passed for the gate, so there is room for what follows a
    // gate as well.
    constexpr int samples = 24000;
    std::vector<float> alone (samples, 0.0f), mixed (samples);
    for (int i = 0; i < samples; ++i)
        mixed[static_cast<size_t> (i)] = 0.25f * std::sin (0.01f * static_cast<float> (i));
    const std::vector<float> before = mixed;

    for (int index = 0; index < soundCount; ++index)
    {
        const SoundDef& def = getSoundDef (index);
        // Both buffers are restored for each sound; since rendering adds, the previous sound would
        // otherwise remain in them.
        std::fill (alone.begin(), alone.end(), 0.0f);
        mixed = before;
        voicerender::NoteSettings settings;
        settings.gateSeconds = voicerender::engineGateSeconds (def, 0.25f);
        // Both notes need the same seed, or their noise and random phases would differ and the
        // comparison would fail.
        settings.seed = 77;
        voicerender::VoiceNote a (def, settings), b (def, settings);
        // A slot the bank has not built yet sounds as slot 0 until it has: the two renders
        // would differ if it arrived between them.
        if (def.kind == VoiceKind::wavetable)
        {
            // Waiting on the slot of one note is enough, as both are built from the same
            // definition and settings.
            ASSERT_TRUE (voicerender::waitForSlot (voicerender::wavetableSlotOf (a))) << def.name;
        }
        const int renderedAlone = a.renderInto (alone.data(), samples);
        const int renderedMixed = b.renderInto (mixed.data(), samples);
        ASSERT_EQ (renderedAlone, renderedMixed) << def.name;
        ASSERT_EQ (a.voice.active, b.voice.active) << def.name;
        // Adding to the background and subtracting it again rounds in single precision, so the
        // match is within a tolerance that grows with the level of the sound.
        for (size_t i = 0; i < alone.size(); ++i)
            ASSERT_NEAR (mixed[i] - before[i], alone[i], 1e-5f * (1.0f + std::abs (alone[i])))
                << def.name << " at sample " << i;
    }
}
