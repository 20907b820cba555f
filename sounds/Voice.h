#pragma once

#include "sounds/SoundDef.h"
#include "sounds/SvfFilter.h"
#include "sounds/VoiceMath.h"

#include <cstdint>
#include <vector>

// Samples the engine renders per call; control values are recomputed once per chunk.
constexpr int voiceChunkSize = 32;

constexpr int voicePhaseCount = 12;
constexpr int voiceMetalPhase = 6; // phases 6..11: the six metal squares of the analog kinds
constexpr int voiceMetalCount = 6;
constexpr int voiceFilterCount = 3;
constexpr int voiceNoiseFilter = 0;  // every kind that has noise
constexpr int voiceMetalFilter = 1;  // analog kinds: metal high-pass
constexpr int voiceOutputFilter = 2; // analog kinds: output high-pass
constexpr int fmOperatorCount = 4;
constexpr int modalModeCount = 12;
constexpr int delayLineSize = 8192; // power of two, so ring positions wrap with delayLineMask
constexpr int delayLineMask = delayLineSize - 1;

// Gate envelope stages (Voice::envStage).
constexpr int32_t envStageAttack = 0;
constexpr int32_t envStageHold = 1;
constexpr int32_t envStageRelease = 2;

// Level below which a fading voice counts as silent and switches off.
constexpr float inaudibleLevel = 0.0001f;

// One note of one built-in sound. Plain record, owned by the engine (two per track) and used on
// the audio thread only. Nothing here allocates after prepare(): all state is in fixed arrays,
// and the modal delay line is sized once by prepare().
struct Voice
{
    bool active = false;
    const SoundDef* sound = nullptr; // points into the sound table, which outlives every voice
    float sampleRate = 48000.0f;     // Hz
    float params[soundParamCount]{}; // the note's synthesis parameters, meaning per kind
    float noteFrequency = 100.0f;    // Hz, 8 .. 0.45 x sampleRate
    float decayScale = 1.0f;         // multiplier of the amplitude and noise decay times
    float velocityGain = 1.0f;       // velocity / 127 x the sound's loudness
    int32_t kind = 0;                // VoiceKind of the sound; selects the renderer
    uint32_t rngState = 0x12345678u; // xorshift32 state, shared by every draw of the voice

    // Gate envelope.
    int32_t envStage = envStageAttack;
    float attackLevel = 0.0f;
    float attackIncrement = 1.0f; // per sample
    float holdSamples = 0.0f;     // left in the hold stage
    float releaseLevel = 1.0f;    // shrinks per sample once releasing is set
    bool releasing = false;       // set by the engine when the track's next note takes the other voice
    bool firstUpdate = true;

    float peakFollower = 0.0f; // modal output peak

    // Analog kinds: 0-3 chord or unison oscillators, 4 oscillator 2, 5 modulation oscillator,
    // 6-11 metal squares. The wavetable kind uses entry 0. Cycles, 0..1.
    double phase[voicePhaseCount]{};
    float ampEnv = 0.0f;
    float noiseEnv = 0.0f; // noise and metal
    float pitchEnv = 0.0f;
    float modEnv = 0.0f; // influence of the modulation oscillator (analog kinds)
    float clickEnv = 0.0f;
    float randomDetune = 0.0f; // -1..1, drawn per note (analog and hybrid)
    float sampleHold = 0.0f;   // held random value of the modulation oscillator
    float osc2Out = 0.0f;
    float clapCountdown = 0.0f; // samples until the next clap hit
    int32_t clapRepeatsLeft = 0;
    SvfFilter filters[voiceFilterCount];

    // Wavetable kind.
    float morphEnv = 0.0f;
    float heldSample = 0.0f;     // decimator output
    float decimatorPhase = 0.0f; // decimator sample clock
    double reader2Phase = 0.0;   // detuned second reader
    double subPhase = 0.0;

    // FM kind: operators 1-4.
    double opPhase[fmOperatorCount]{};
    float opEnv[fmOperatorCount]{};
    float op4Feedback = 0.0f;
    float op2Feedback = 0.0f;

    // Modal kind: two-pole resonators, recomputed every chunk except the two output states.
    float modeY1[modalModeCount]{};
    float modeY2[modalModeCount]{};
    float modeInput[modalModeCount]{};
    float modeA1[modalModeCount]{};
    float modeA2[modalModeCount]{};
    float modeGain[modalModeCount]{};
    float exciterEnv = 0.0f;
    float exciterLowpass = 0.0f;
    float loopLowpass = 0.0f;
    float shakerEnergy = 0.0f;
    std::vector<float> buffer; // string and tube delay line: delayLineSize samples after prepare()
    int32_t writeIndex = 0;
    int32_t exciterSamples = 0;

    // Any thread, never while the voice renders. The only allocation a voice makes.
    void prepare (double newSampleRate);

    // Audio thread. Starts a note of def; a seed of 0 is replaced by a fixed non-zero one.
    void trigger (const SoundDef& def, float gain, uint32_t seed) noexcept;

    // Audio thread, before every chunk. Frequency in Hz, times in seconds.
    void updateParameters (const float (&newParams)[soundParamCount], float frequency, float newDecayScale,
                           float attackSeconds, float gateSeconds) noexcept;

    // Audio thread. Adds count samples (at most voiceChunkSize) into out[0..count-1], by kind.
    void render (float* out, int32_t count) noexcept;

    // Renderers, one per kind; each adds into out and may switch the voice off.
    void renderAnalog (float* out, int32_t count) noexcept; // analog, hybrid, virtualAnalog
    void renderWavetable (float* out, int32_t count) noexcept;
    void renderFm (float* out, int32_t count) noexcept;
    void renderModal (float* out, int32_t count) noexcept;
    void renderSampler (float* out, int32_t count) noexcept;

    // One sample of the gate envelope, the gain every renderer applies to its sample. Check
    // active afterwards: a release that has faded out switches the voice off.
    float advanceEnvelope() noexcept;

    // Audio thread. Starts the release at the first of count samples that this voice has already
    // rendered ahead of the mix: they fade as advanceEnvelope would have faded them, and from the
    // sample at which the fade turns inaudible on they are silent and the voice is off. Nothing
    // changes when the release already runs.
    void releaseRendered (float* rendered, int32_t count) noexcept;

    // Per-sample factor of releaseLevel while releasing: 0.9965 at 48 kHz.
    float releaseFactor() const noexcept { return 0.9965f - (48000.0f / sampleRate - 1.0f) * 0.0015f; }

    // Random draws: 0..1 and -1..1. Every kind draws from rngState in its own fixed order.
    float unitDraw() noexcept;
    float bipolarDraw() noexcept;

    // noteFrequency / the sound's base frequency; needs a sound.
    float keytrackRatio() const noexcept { return noteFrequency / sound->baseFrequency; }
    // The note frequency bent by the pitch envelope, depth in semitones at full envelope.
    float pitchedFrequency (float pitchDepth) const noexcept
    {
        return pitchDepth != 0.0f ? noteFrequency * semitoneRatio (pitchDepth * pitchEnv) : noteFrequency;
    }
};

inline float Voice::unitDraw() noexcept
{
    uint32_t x = rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    return static_cast<float> (x) * 2.3283064e-10f; // 2^-32
}

inline float Voice::bipolarDraw() noexcept
{
    return 2.0f * unitDraw() - 1.0f;
}

inline float Voice::advanceEnvelope() noexcept
{
    if (envStage == envStageAttack)
    {
        attackLevel += attackIncrement;
        if (attackLevel >= 1.0f)
        {
            attackLevel = 1.0f;
            envStage = envStageHold;
        }
    }
    else if (envStage == envStageHold)
    {
        holdSamples -= 1.0f;
        if (holdSamples <= 0.0f)
            envStage = envStageRelease;
    }

    if (releasing)
    {
        releaseLevel *= releaseFactor(); // about 55 ms down to inaudibleLevel
        if (releaseLevel < inaudibleLevel)
            active = false;
    }

    return releaseLevel * attackLevel * velocityGain;
}
