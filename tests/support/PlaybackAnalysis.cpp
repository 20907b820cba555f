#include "support/PlaybackAnalysis.h"

#include "core/StepwrightProcessor.h"
#include "sounds/SvfFilter.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

namespace playback
{
namespace
{
constexpr float lowBandHz = 150.0f;      // the kick's body; hats, claps and upper partials fall away
constexpr int decimation = 4;            // the low band needs no more than a quarter of the rate
constexpr double templateSeconds = 0.04; // the kick's attack and first cycles
// The two sections of a fourth-order Butterworth low-pass (Q 0.54 and 1.31), as resonances of
// the state-variable filter, whose damping is 2 - 1.98 x resonance.
constexpr float lowBandResonances[] = { 0.077f, 0.624f };
// A starter kick matches at 0.9 and above; everything else, the bass notes and the kick's own
// later cycles included, stays below 0.65.
constexpr double matchThreshold = 0.75;
constexpr double minimumKickSpacingSeconds = 0.1;
constexpr int kickTrack = 0;

// The mean of the channels, with non-finite samples taken as silence.
std::vector<float> monoMix (const juce::AudioBuffer<float>& buffer)
{
    std::vector<float> mono (static_cast<size_t> (buffer.getNumSamples()), 0.0f);
    const float weight = 1.0f / static_cast<float> (std::max (1, buffer.getNumChannels()));
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* samples = buffer.getReadPointer (c);
        for (size_t i = 0; i < mono.size(); ++i)
            if (std::isfinite (samples[i]))
                mono[i] += weight * samples[i];
    }
    return mono;
}

// The low-pass in two state-variable sections, then every decimation-th sample.
std::vector<float> lowBand (const std::vector<float>& mono, double sampleRate)
{
    SvfFilter first, second;
    setFilterCoefficients (first, lowBandHz, lowBandResonances[0], static_cast<float> (sampleRate));
    setFilterCoefficients (second, lowBandHz, lowBandResonances[1], static_cast<float> (sampleRate));
    std::vector<float> band;
    band.reserve (mono.size() / decimation + 1);
    for (size_t i = 0; i < mono.size(); ++i)
    {
        const float low = second.process (first.process (mono[i]).low).low;
        if (i % decimation == 0)
            band.push_back (low);
    }
    return band;
}

// The starter pattern's kick alone, from the sample its first step starts, as the processor plays it.
std::vector<float> renderStarterKick (double sampleRate)
{
    const int numSamples = static_cast<int> (std::ceil (templateSeconds * sampleRate));
    StepwrightProcessor processor;
    processor.prepareToPlay (sampleRate, numSamples);
    processor.soloMask = 1 << kickTrack;
    processor.engine.running = true;
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return monoMix (buffer);
}

// The normalised cross-correlation of the signal with the pattern at every lag: 1 where a
// window is the pattern at any gain, 0 where the window is silent.
std::vector<double> matchEverywhere (const std::vector<float>& signal, const std::vector<float>& pattern)
{
    const size_t length = pattern.size();
    if (length == 0 || signal.size() < length)
        return {};

    double patternEnergy = 0.0;
    for (float p : pattern)
        patternEnergy += double (p) * p;

    std::vector<double> energyBefore (signal.size() + 1, 0.0); // sum of squares of signal[0, i)
    for (size_t i = 0; i < signal.size(); ++i)
        energyBefore[i + 1] = energyBefore[i] + double (signal[i]) * signal[i];

    const double silentEnergy = double (silenceLevel) * silenceLevel * static_cast<double> (length);
    std::vector<double> match (signal.size() - length + 1, 0.0);
    for (size_t lag = 0; lag < match.size(); ++lag)
    {
        const double windowEnergy = energyBefore[lag + length] - energyBefore[lag];
        if (windowEnergy <= silentEnergy)
            continue;
        double product = 0.0;
        for (size_t i = 0; i < length; ++i)
            product += double (signal[lag + i]) * pattern[i];
        match[lag] = product / std::sqrt (windowEnergy * patternEnergy);
    }
    return match;
}

// The lags where the match reaches the threshold and is the largest within spacing on both sides
// (the first of equal values).
std::vector<size_t> matchPeaks (const std::vector<double>& match, size_t spacing)
{
    std::vector<size_t> peaks;
    for (size_t lag = 0; lag < match.size(); ++lag)
    {
        if (match[lag] < matchThreshold)
            continue;
        const size_t from = lag > spacing ? lag - spacing : 0;
        const size_t to = std::min (match.size(), lag + spacing + 1);
        const bool largestAfter =
            std::all_of (match.begin() + std::ptrdiff_t (lag), match.begin() + std::ptrdiff_t (to),
                         [&] (double m) { return m <= match[lag]; });
        const bool largerThanBefore =
            std::all_of (match.begin() + std::ptrdiff_t (from), match.begin() + std::ptrdiff_t (lag),
                         [&] (double m) { return m < match[lag]; });
        if (largestAfter && largerThanBefore)
            peaks.push_back (lag);
    }
    return peaks;
}

std::string milliseconds (double seconds)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision (2) << seconds * 1000.0 << " ms";
    return text.str();
}

std::string seconds (double value)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision (3) << value << " s";
    return text.str();
}
} // namespace

Findings analyse (const juce::AudioBuffer<float>& recording, double sampleRate)
{
    Findings findings;
    const int numSamples = recording.getNumSamples();
    findings.durationSeconds = numSamples / sampleRate;

    int firstSound = -1;
    int lastSound = -1;
    for (int c = 0; c < recording.getNumChannels(); ++c)
    {
        const float* samples = recording.getReadPointer (c);
        float peak = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            if (!std::isfinite (samples[i]))
            {
                ++findings.nonFiniteSamples;
                continue;
            }
            const float magnitude = std::abs (samples[i]);
            peak = std::max (peak, magnitude);
            if (magnitude > silenceLevel)
            {
                firstSound = firstSound < 0 ? i : std::min (firstSound, i);
                lastSound = std::max (lastSound, i);
            }
        }
        findings.channelPeaks.push_back (peak);
    }
    if (firstSound >= 0)
    {
        findings.firstSoundSeconds = firstSound / sampleRate;
        findings.lastSoundSeconds = lastSound / sampleRate;
    }

    const double bandRate = sampleRate / decimation;
    const auto match = matchEverywhere (lowBand (monoMix (recording), sampleRate),
                                        lowBand (renderStarterKick (sampleRate), sampleRate));
    for (size_t lag : matchPeaks (match, static_cast<size_t> (minimumKickSpacingSeconds * bandRate)))
        findings.kickSeconds.push_back (static_cast<double> (lag) / bandRate);
    return findings;
}

std::vector<std::string> findFaults (const Findings& findings, const Expectations& expected)
{
    std::vector<std::string> faults;
    const double tolerance = expected.toleranceMs / 1000.0;

    if (findings.nonFiniteSamples > 0)
        faults.push_back (std::to_string (findings.nonFiniteSamples) + " samples are NaN or infinite");

    for (size_t c = 0; c < findings.channelPeaks.size(); ++c)
        if (findings.channelPeaks[c] < 0.01f)
            faults.push_back ("channel " + std::to_string (c + 1) + " is silent (peak " +
                              std::to_string (findings.channelPeaks[c]) + ")");
    if (findings.firstSoundSeconds < 0.0)
        return faults; // nothing more to say about a silent recording

    if (findings.firstSoundSeconds < expected.leadingSilenceSeconds)
        faults.push_back ("sound already at " + seconds (findings.firstSoundSeconds) +
                          "; expected at least " + seconds (expected.leadingSilenceSeconds) +
                          " of silence before the start");
    if (findings.durationSeconds - findings.lastSoundSeconds < expected.trailingSilenceSeconds)
        faults.push_back ("sound until " + seconds (findings.lastSoundSeconds) + " of " +
                          seconds (findings.durationSeconds) + "; expected the last " +
                          seconds (expected.trailingSilenceSeconds) + " silent, after the stop");

    const auto& kicks = findings.kickSeconds;
    if (static_cast<int> (kicks.size()) < expected.minimumKicks)
        faults.push_back ("found " + std::to_string (kicks.size()) + " kicks; expected at least " +
                          std::to_string (expected.minimumKicks));
    if (kicks.empty())
        return faults;

    if (std::abs (kicks.front() - findings.firstSoundSeconds) > tolerance)
        faults.push_back ("the sound starts at " + seconds (findings.firstSoundSeconds) +
                          " but the first kick at " + seconds (kicks.front()));

    const double beat = 60.0 / expected.bpm;
    for (size_t k = 1; k < kicks.size(); ++k)
    {
        const double interval = kicks[k] - kicks[k - 1];
        if (std::abs (interval - beat) > tolerance)
            faults.push_back ("kicks " + std::to_string (k) + " and " + std::to_string (k + 1) + " at " +
                              seconds (kicks[k - 1]) + " and " + seconds (kicks[k]) + " are " +
                              milliseconds (interval) + " apart; a beat is " + milliseconds (beat));
    }
    return faults;
}
} // namespace playback
