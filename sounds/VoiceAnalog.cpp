// Renderer of the subtractive kinds analog, hybrid and virtualAnalog: a chord or unison
// oscillator, a second oscillator with hard sync and FM, a modulation oscillator, six metal
// squares, filtered noise with clap repeats, a click, a pitch envelope, drive and an output
// high-pass. Audio thread only; nothing here allocates.

#include "sounds/Voice.h"
#include "sounds/VoiceMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int maxChordVoices = 4;
constexpr int chordRowCount = 8;
constexpr int osc2Phase = 4;
constexpr int modPhase = 5;

// Semitone offsets of oscillator 1's voices; -1 marks an empty place. Row 0 is the unison,
// built from the detune instead.
constexpr int chordRows[chordRowCount][maxChordVoices] = {
    { 0, -1, -1, -1 }, { 0, 7, -1, -1 }, { 0, 3, 7, -1 }, { 0, 4, 7, -1 },
    { 0, 5, 7, -1 },   { 0, 3, 7, 10 },  { 0, 4, 7, 11 }, { 0, 3, 10, 14 },
};

// Frequencies of the metal squares relative to half the note frequency: inharmonic, so they
// clang rather than form a chord.
constexpr float metalRatios[voiceMetalCount] = { 1.0f, 1.483f, 1.8f, 2.546f, 2.63f, 3.897f };

constexpr float outputHighPassMinHz = 30.0f; // at or below this the output high-pass is off
constexpr float maxBlepIncrement = 0.45f;    // keeps the polyBLEP correction within half a cycle

// Oscillator 1's voices: frequency ratios to the note and their count.
struct ChordVoices
{
    float ratio[maxChordVoices]{};
    int count = 0;
};

ChordVoices chordVoices (int row, float detune) noexcept
{
    ChordVoices voices;
    if (row == 0)
    {
        voices.ratio[voices.count++] = 1.0f;
        if (detune > 0.01f)
        {
            voices.ratio[voices.count++] = 1.0f + 0.018f * detune;
            voices.ratio[voices.count++] = 1.0f - 0.017f * detune;
        }
        return voices;
    }

    for (int place = 0; place < maxChordVoices; ++place)
    {
        const int semitones = chordRows[row][place];
        if (semitones < 0)
            continue;
        // Alternate places spread down and up so that the chord beats against itself.
        const float spread = place % 2 == 0 ? 1.0f - 0.006f * detune : 1.0f + 0.006f * detune;
        voices.ratio[voices.count++] = semitoneRatio (static_cast<float> (semitones)) * spread;
    }
    return voices;
}

// Everything the per-sample loop needs that depends only on the parameters: read once per chunk.
struct AnalogChunk
{
    int osc1Wave;
    float osc1Level;
    ChordVoices chord;
    float chordGain; // 1 / sqrt (voice count)
    int osc2Wave;
    float osc2Level;
    float osc2Ratio;
    float pulseWidth; // both oscillators
    bool sync;
    float osc2Fm; // oscillator 2 modulating oscillator 1
    float metalLevel;
    float noiseLevel;
    int noiseMode; // 0 low-pass, 1 band-pass, 2 high-pass
    float noiseResonance;
    float modLevel; // modulation oscillator heard directly
    int modWave;
    float modRatio;
    float modFm;      // modulation oscillator modulating both oscillators
    float pitchDepth; // semitones
    bool noiseFollowsPitch;
    float clickLevel;
    float drive;
    float driveGain;
    float driveNormaliser;

    float pitchDecay; // per-sample decay coefficients
    float modDecay;
    float ampDecay;
    float noiseDecay;
    float clickDecay;
    float clapHitDecay;
    float clapSpacing; // samples

    bool toneOn;
    bool noiseOrMetalOn;
    bool modOn;
    bool osc2On;
    bool pitchOnOscillators;
};

AnalogChunk readAnalogChunk (const float (&p)[soundParamCount], float sampleRate, float decayScale) noexcept
{
    AnalogChunk c{};
    c.osc1Wave = std::clamp (nearest (p[0]), 0, 3);
    c.osc1Level = std::max (p[1], 0.0f);
    c.osc2Wave = std::clamp (nearest (p[2]), 0, 3);
    c.osc2Level = std::max (p[3], 0.0f);
    c.osc2Ratio = semitoneRatio (p[4]);
    c.pulseWidth = p[5] < 0.05f ? 0.05f : std::min (p[5], 0.95f);
    c.sync = p[6] > 0.5f;
    c.osc2Fm = std::max (p[7], 0.0f);
    c.metalLevel = std::clamp (p[8], 0.0f, 1.5f);
    c.noiseLevel = std::clamp (p[10], 0.0f, 2.0f);
    c.noiseMode = std::clamp (nearest (p[11]), 0, 2);
    c.noiseResonance = std::clamp (p[13], 0.0f, 0.95f);
    c.modLevel = std::clamp (p[14], 0.0f, 1.5f);
    c.modWave = std::clamp (nearest (p[15]), 0, 3);
    c.modRatio = p[16] < 0.1f ? 0.1f : std::min (p[16], 16.0f);
    c.modFm = std::max (p[17], 0.0f);
    c.pitchDepth = p[18];
    c.noiseFollowsPitch = p[29] > 0.5f;
    c.clickLevel = std::max (p[20], 0.0f);

    c.chord =
        chordVoices (std::clamp (nearest (p[27]), 0, chordRowCount - 1), std::clamp (p[26], 0.0f, 1.0f));
    c.chordGain = 1.0f / std::sqrt (static_cast<float> (c.chord.count));

    c.drive = std::clamp (p[25], 0.0f, 2.0f);
    c.driveGain = 6.0f * c.drive + 1.0f;
    c.driveNormaliser = 1.0f / softClip (c.driveGain); // a saturated drive lands on unity

    c.pitchDecay = decayCoefficient (p[19], sampleRate);
    c.modDecay = decayCoefficient (2.5f * p[19] + 0.01f, sampleRate);
    c.ampDecay = decayCoefficient (decayScale * p[21], sampleRate);
    c.noiseDecay = decayCoefficient (decayScale * p[22], sampleRate);
    c.clickDecay = decayCoefficient (clickDecaySeconds, sampleRate);
    c.clapHitDecay = decayCoefficient (std::max (1.2f * p[24], 0.004f), sampleRate);
    c.clapSpacing = sampleRate * std::max (p[24], 0.001f);

    c.toneOn = c.osc1Level + c.osc2Level + c.modLevel > 0.0f;
    c.noiseOrMetalOn = c.noiseLevel + c.metalLevel > 0.0f;
    c.modOn = c.modLevel > 0.0f || c.modFm > 0.0f;
    c.osc2On = c.osc2Level > 0.0f || c.osc2Fm > 0.0f || c.sync;
    c.pitchOnOscillators = c.pitchDepth != 0.0f && !c.noiseFollowsPitch;
    return c;
}

float modulationWave (int waveform, double phase, float sampleHold) noexcept
{
    const float angle = voiceTwoPi * static_cast<float> (phase);
    switch (waveform)
    {
    case 0:
        return std::sin (angle);
    case 1:
        return std::sin (2.5f * std::sin (angle) + angle); // self-modulated sine
    case 2:
        return softClip (4.0f * std::sin (angle)); // squashed towards a square
    default:
        return sampleHold;
    }
}

// Removes the whole cycles of a phase that left 0..1 in either direction.
inline void wrapPhase (double& phase) noexcept
{
    if (phase >= 1.0 || phase < 0.0)
        phase -= std::floor (phase);
}
} // namespace

void Voice::renderAnalog (float* out, int32_t count) noexcept
{
    const AnalogChunk c = readAnalogChunk (params, sampleRate, decayScale);
    const bool clipsAlways = kind != static_cast<int32_t> (VoiceKind::virtualAnalog);

    // analog and hybrid drift by up to 4 cents per note; virtualAnalog plays the exact pitch.
    const float f0 = clipsAlways ? noteFrequency * std::exp2 (randomDetune * 4.0f / 1200.0f) : noteFrequency;

    const float keytrack = keytrackRatio();
    float noiseCutoff = std::max (params[12], 40.0f) * keytrack;
    if (c.noiseFollowsPitch)
        noiseCutoff *= semitoneRatio (c.pitchDepth * pitchEnv); // envelope as it stands at the chunk start
    SvfFilter& noiseFilter = filters[voiceNoiseFilter];
    SvfFilter& metalFilter = filters[voiceMetalFilter];
    SvfFilter& outputFilter = filters[voiceOutputFilter];
    setFilterCoefficients (noiseFilter, noiseCutoff, c.noiseResonance, sampleRate);
    setFilterCoefficients (metalFilter, std::max (params[9], 200.0f) * keytrack, 0.2f, sampleRate);
    const float outputCutoff = keytrack * params[28];
    const bool outputHighPassOn = outputCutoff > outputHighPassMinHz;
    if (outputHighPassOn)
        setFilterCoefficients (outputFilter, outputCutoff, 0.0f, sampleRate);

    for (int32_t i = 0; i < count; ++i)
    {
        const float gain = advanceEnvelope();
        if (!active)
            return;

        const float f = c.pitchOnOscillators ? f0 * semitoneRatio (c.pitchDepth * pitchEnv) : f0;

        float m = 0.0f;
        if (c.modOn)
        {
            double& modCycle = phase[modPhase];
            modCycle += f * c.modRatio / sampleRate;
            if (modCycle >= 1.0)
            {
                modCycle -= std::floor (modCycle);
                sampleHold = bipolarDraw();
            }
            m = modulationWave (c.modWave, modCycle, sampleHold);
        }

        if (c.osc2On)
        {
            const float inc = (modEnv * c.modFm * m * 0.5f + 1.0f) * f * c.osc2Ratio / sampleRate;
            double& osc2Cycle = phase[osc2Phase];
            osc2Cycle += inc;
            wrapPhase (osc2Cycle);
            osc2Out = oscillatorValue (c.osc2Wave, static_cast<float> (osc2Cycle),
                                       std::min (std::abs (inc), maxBlepIncrement), c.pulseWidth);
        }

        float tone = 0.0f;
        if (c.toneOn)
        {
            float sum = 0.0f;
            if (c.osc1Level > 0.0f)
            {
                const float modulation = (osc2Out * c.osc2Fm + m * c.modFm) * modEnv + 1.0f;
                for (int j = 0; j < c.chord.count; ++j)
                {
                    const float inc = f * c.chord.ratio[j] / sampleRate * modulation;
                    double& cycle = phase[j];
                    cycle += inc;
                    if (cycle >= 1.0)
                    {
                        cycle -= std::floor (cycle);
                        if (c.sync && j == 0)
                            phase[osc2Phase] = c.osc2Ratio * cycle; // hard sync
                    }
                    else if (cycle < 0.0)
                    {
                        cycle -= std::floor (cycle);
                    }
                    sum += oscillatorValue (c.osc1Wave, static_cast<float> (cycle),
                                            std::min (std::abs (inc), maxBlepIncrement), c.pulseWidth);
                }
                sum *= c.chordGain;
            }
            tone = (osc2Out * c.osc2Level + sum * c.osc1Level + m * c.modLevel) * ampEnv;
        }

        float s = c.clickLevel * clickEnv + tone;

        if (c.metalLevel > 0.0f)
        {
            // The metal follows neither the pitch envelope nor the random detune.
            float squares = 0.0f;
            for (int k = 0; k < voiceMetalCount; ++k)
            {
                double& cycle = phase[voiceMetalPhase + k];
                cycle += noteFrequency * 0.5f * metalRatios[k] / sampleRate;
                if (cycle >= 1.0)
                    cycle -= 1.0;
                squares += cycle < 0.5 ? 1.0f : -1.0f;
            }
            s += metalFilter.process (squares * 0.16666667f).high * c.metalLevel * noiseEnv * 1.6f;
        }

        if (c.noiseLevel > 0.0f)
        {
            const SvfOutput filtered = noiseFilter.process (bipolarDraw());
            const float noise = c.noiseMode == 0   ? filtered.low
                                : c.noiseMode == 1 ? filtered.band * (1.0f + 2.0f * c.noiseResonance)
                                                   : filtered.high;
            s += noise * c.noiseLevel * noiseEnv;
        }

        if (c.drive > 0.0f)
            s = softClip (s * c.driveGain) * c.driveNormaliser;
        else if (clipsAlways)
            s = softClip (s);

        if (outputHighPassOn)
            s = outputFilter.process (s).high;

        out[i] += s * gain;

        pitchEnv *= c.pitchDecay;
        modEnv *= c.modDecay;
        clickEnv *= c.clickDecay;
        if (envStage == envStageRelease)
            ampEnv *= c.ampDecay;

        if (clapRepeatsLeft > 0)
        {
            noiseEnv *= c.clapHitDecay; // a hit decays in any stage
            clapCountdown -= 1.0f;
            if (clapCountdown <= 0.0f)
            {
                clapCountdown = c.clapSpacing;
                clapRepeatsLeft -= 1;
                noiseEnv = 1.0f; // the next hit
            }
        }
        else if (envStage == envStageRelease)
        {
            noiseEnv *= c.noiseDecay;
        }
    }

    // Ends once every source that sounds has died away; never while a clap hit is pending.
    if (envStage == envStageRelease && clapRepeatsLeft <= 0)
    {
        const float remaining =
            c.clickLevel * clickEnv + (c.noiseOrMetalOn ? noiseEnv : 0.0f) + (c.toneOn ? ampEnv : 0.0f);
        if (remaining < inaudibleLevel)
            active = false;
    }
}
