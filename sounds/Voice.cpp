/*
 * Runs a note's life cycle and hands the synthesis to a renderer chosen by kind. trigger resets
 * the state a former note left, updateParameters then supplies control values before each chunk,
 * and render adds that chunk to the output. The active flag links them: trigger raises it, and the
 * end of the sound or of its release lowers it, after which render returns without touching out.
 */
#include "sounds/Voice.h"

#include "sounds/VoiceMath.h"

#include <algorithm>

namespace
{
constexpr uint32_t seedForZero = 0x9E3779B9u; // xorshift must never start from 0

constexpr int modalStringModel = 4;
constexpr int modalTubeModel = 5;

bool isAnalogKind (int32_t kind)
{
    return kind == static_cast<int32_t> (VoiceKind::analog) ||
           kind == static_cast<int32_t> (VoiceKind::hybrid) ||
           kind == static_cast<int32_t> (VoiceKind::virtualAnalog);
}
} // namespace

void Voice::prepare (double newSampleRate)
{
    sampleRate = static_cast<float> (newSampleRate);
    buffer.assign (delayLineSize, 0.0f);
    active = false;
}

void Voice::trigger (const SoundDef& def, float gain, uint32_t seed) noexcept
{
    sound = &def;
    kind = static_cast<int32_t> (def.kind);
    velocityGain = gain;
    active = true;
    // From 0 the shifts and xors give 0 for ever, so every bipolarDraw would return -1. The state
    // must be set before the draws below, and an equal seed repeats them.
    rngState = seed != 0 ? seed : seedForZero;
    releasing = false;
    firstUpdate = true;
    releaseLevel = 1.0f;
    envStage = envStageAttack;
    attackLevel = 0.0f;
    peakFollower = 1.0f;

    // The metal squares start at random phases, so no two metal hits are identical.
    std::fill (phase, phase + voiceMetalPhase, 0.0);
    for (int i = voiceMetalPhase; i < voiceMetalPhase + voiceMetalCount; ++i)
        phase[i] = unitDraw();

    ampEnv = 1.0f;
    noiseEnv = 1.0f;
    pitchEnv = 1.0f;
    modEnv = 1.0f;
    clickEnv = 1.0f;
    osc2Out = 0.0f;
    clapCountdown = 0.0f;
    clapRepeatsLeft = 0;
    for (auto& f : filters)
        f.clearState(); // coefficients stay: they are set before every use

    morphEnv = 1.0f;
    heldSample = 0.0f;
    decimatorPhase = 1.0f; // the decimator takes the first sample
    reader2Phase = 0.25;
    subPhase = 0.0;

    // Drawn whatever the kind, so a renderer's first draw is the ninth after the seed.
    randomDetune = bipolarDraw();
    sampleHold = bipolarDraw();

    std::fill (std::begin (opPhase), std::end (opPhase), 0.0);
    std::fill (std::begin (opEnv), std::end (opEnv), 1.0f);
    op4Feedback = 0.0f;
    op2Feedback = 0.0f;
    std::fill (std::begin (modeY1), std::end (modeY1), 0.0f);
    std::fill (std::begin (modeY2), std::end (modeY2), 0.0f);
    exciterEnv = 1.0f;
    exciterLowpass = 0.0f;
    loopLowpass = 0.0f;
    shakerEnergy = 1.0f;
    writeIndex = 0;
    exciterSamples = 0;
    // Samples left in the delay line would leak the previous note into this one; the other kinds
    // skip the cost of clearing it.
    if (kind == static_cast<int32_t> (VoiceKind::modal))
        std::fill (buffer.begin(), buffer.end(), 0.0f);
}

void Voice::updateParameters (const float (&newParams)[soundParamCount], float frequency, float newDecayScale,
                              float attackSeconds, float gateSeconds) noexcept
{
    std::copy (std::begin (newParams), std::end (newParams), params);
    noteFrequency = frequency < 8.0f ? 8.0f : std::min (frequency, 0.45f * sampleRate);
    decayScale = newDecayScale;
    // An attack below 0.5 ms reaches full level on the first sample, which also avoids a division
    // by zero; 10 ms at 48 kHz gives 1/480 per sample.
    attackIncrement = attackSeconds < 0.0005f ? 1.0f : 1.0f / (sampleRate * attackSeconds);

    // The hold and clap counters run down while the note sounds, so setting them again in a later
    // chunk would restart them.
    if (!firstUpdate)
        return;

    // The hold time and the clap and exciter counts follow the note's first parameters only.
    firstUpdate = false;
    holdSamples = sampleRate * gateSeconds;

    if (isAnalogKind (kind))
    {
        // The first hit comes from noiseEnv starting at 1, so only the others are counted: 4 hits
        // leave 3 repeats.
        clapRepeatsLeft = std::clamp (nearest (params[23]), 1, 8) - 1;
        clapCountdown = sampleRate * std::max (params[24], 0.001f);
    }
    else if (kind == static_cast<int32_t> (VoiceKind::modal))
    {
        const int model = nearest (params[0]);
        const float period = sampleRate / noteFrequency;
        // The tube's exciter lasts at least one period. With params[5] at 0.01, 48 kHz and 100 Hz,
        // it gets 1920 samples against a period of 480.
        if (model == modalTubeModel)
            exciterSamples = static_cast<int32_t> (std::max (4.0f * params[5] * sampleRate, period));
        else if (model == modalStringModel)
            exciterSamples = static_cast<int32_t> (period);
        else
            exciterSamples = 1;
    }
}

void Voice::releaseRendered (float* rendered, int32_t count) noexcept
{
    if (releasing)
        return; // the rendered samples already fade
    releasing = true;

    for (int32_t i = 0; i < count; ++i)
    {
        // The level drops before it is applied, as in advanceEnvelope. If the fade outlasts count,
        // advanceEnvelope carries on from the releaseLevel left here.
        releaseLevel *= releaseFactor();
        if (releaseLevel < inaudibleLevel)
        {
            active = false;
            std::fill (rendered + i, rendered + count, 0.0f);
            return;
        }
        rendered[i] *= releaseLevel;
    }
}

void Voice::render (float* out, int32_t count) noexcept
{
    if (!active || sound == nullptr)
        return;

    switch (static_cast<VoiceKind> (kind))
    {
    case VoiceKind::analog:
    case VoiceKind::hybrid:
    case VoiceKind::virtualAnalog:
        renderAnalog (out, count);
        break;
    case VoiceKind::wavetable:
        renderWavetable (out, count);
        break;
    case VoiceKind::fm:
        renderFm (out, count);
        break;
    case VoiceKind::modal:
        renderModal (out, count);
        break;
    case VoiceKind::sampler:
        renderSampler (out, count);
        break;
    case VoiceKind::audioInput:
        // Nothing advances the envelope for this kind, so the voice would otherwise stay active
        // until retriggered.
        active = false; // there is no audio input to play
        break;
    default:
        break;
    }
}

// No sample is ever attached to a voice, so a sampler note is silent.
void Voice::renderSampler (float* out, int32_t count) noexcept
{
    juce::ignoreUnused (out, count);
    active = false;
}
