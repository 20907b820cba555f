#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <vector>

// What a stereo recording of the program's output shows of the starter pattern: whether it holds
// a clean signal in both channels, when the sound starts and ends, and where the kick drum hits.
//
// The kicks are found by matching the recording's low band against the starter kick as the
// processor itself plays it (normalised cross-correlation), so the bass line, claps and hats that
// sound with and between the kicks neither hide a hit nor move it.
namespace playback
{
struct Findings
{
    double durationSeconds = 0.0;
    int64_t nonFiniteSamples = 0;    // NaN or infinite, all channels
    std::vector<float> channelPeaks; // largest magnitude per channel
    double firstSoundSeconds = -1.0; // first sample above the silence level; -1 when silent
    double lastSoundSeconds = -1.0;  // last sample above it
    std::vector<double> kickSeconds; // where each kick hit starts, ascending
};

struct Expectations
{
    double bpm = 124.0;                  // one kick per beat
    double toleranceMs = 3.0;            // per kick interval, and for the first kick against the first sound
    int minimumKicks = 8;                // the playing time holds at least this many
    double leadingSilenceSeconds = 0.25; // nothing plays before the start
    double trailingSilenceSeconds = 1.0; // the sound has stopped before the end
};

// Below this magnitude a sample counts as silence (-80 dBFS).
constexpr float silenceLevel = 1.0e-4f;

Findings analyse (const juce::AudioBuffer<float>& recording, double sampleRate);

// Every way the findings miss the expectations, one sentence each; empty when the recording passes.
std::vector<std::string> findFaults (const Findings& findings, const Expectations& expected);
} // namespace playback
