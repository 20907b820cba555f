// Judges a recording of the standalone program playing its starter pattern (the analysis is in
// support/PlaybackAnalysis.h): prints what it found and every fault.
//
// Usage: corvane_playback_check <wav file> <minimum kicks>
// Exit status: 0 when the recording passes, 1 when it does not, 2 when it cannot be read.

#include "support/PlaybackAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <wav file> <minimum kicks>\n", argv[0]);
        return 2;
    }
    // The analysis runs a processor, which expects JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels != 2)
    {
        std::fprintf (stderr, "cannot read a stereo WAV file from %s\n", argv[1]);
        return 2;
    }
    juce::AudioBuffer<float> recording (2, static_cast<int> (reader->lengthInSamples));
    reader->read (&recording, 0, recording.getNumSamples(), 0, true, true);

    const playback::Findings findings = playback::analyse (recording, reader->sampleRate);
    playback::Expectations expected;
    expected.minimumKicks = juce::String (argv[2]).getIntValue();

    std::printf ("%.3f s at %.0f Hz; peaks %.3f and %.3f; sound from %.3f s to %.3f s; %zu kicks",
                 findings.durationSeconds, reader->sampleRate, double (findings.channelPeaks[0]),
                 double (findings.channelPeaks[1]), findings.firstSoundSeconds, findings.lastSoundSeconds,
                 findings.kickSeconds.size());
    const auto& kicks = findings.kickSeconds;
    if (kicks.size() > 1)
    {
        const double beat = 60.0 / expected.bpm;
        double largestDeviation = 0.0;
        for (size_t k = 1; k < kicks.size(); ++k)
            largestDeviation = std::max (largestDeviation, std::abs (kicks[k] - kicks[k - 1] - beat));
        std::printf (", a kick every %.2f ms on average (%.2f BPM), each interval within %.2f ms of %.2f ms",
                     1000.0 * (kicks.back() - kicks.front()) / double (kicks.size() - 1),
                     60.0 * double (kicks.size() - 1) / (kicks.back() - kicks.front()),
                     1000.0 * largestDeviation, 1000.0 * beat);
    }
    std::printf ("\n");

    const auto faults = playback::findFaults (findings, expected);
    for (const auto& fault : faults)
        std::printf ("fault: %s\n", fault.c_str());
    return faults.empty() ? 0 : 1;
}
