// The analysis that judges the end-to-end recording of the standalone program, tried on the real
// processor's output: it must find the kicks exactly where the processor starts them, pass a
// clean take, and name each kind of damage a real take can suffer.
#include "support/PlaybackAnalysis.h"

#include "core/StepwrightProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Samples per processBlock call. The play switch can only change between blocks, so at 48000 Hz
// starts and stops fall on steps of about 21.3 ms.
constexpr int blockSize = 1024;
constexpr int kickNote = 36;
// MidiMessage::getChannel counts channels from 1, not 0.
constexpr int kickChannel = 1;

struct Take
{
    double sampleRate = 48000.0;
    juce::AudioBuffer<float> audio;
    std::vector<double> kickStarts; // seconds, from the processor's MIDI note-ons of the kick
};

// The starter pattern as the standalone program plays it: silent, then the play switch on for
// playSeconds, then off again while the recording goes on for afterSeconds.
Take recordProcessor (double sampleRate, double silentSeconds, double playSeconds, double afterSeconds,
                      float tempo = 124.0f)
{
    StepwrightProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setParameterValue ("tempo", tempo);

    // Rounds down to a whole block: at 48000 Hz, 1.0 s is 46.875 blocks, so play starts at block
    // 46, about 0.981 s. Tests therefore take kick times from kickStarts rather than from the
    // seconds they asked for.
    const auto blockAt = [&] (double s) { return static_cast<int> (s * sampleRate / blockSize); };
    const int startBlock = blockAt (silentSeconds);
    const int stopBlock = blockAt (silentSeconds + playSeconds);
    const int numBlocks = blockAt (silentSeconds + playSeconds + afterSeconds);

    Take take;
    take.sampleRate = sampleRate;
    // The length is a whole number of blocks, so the loop below writes each sample once and
    // nothing relies on setSize clearing the memory.
    take.audio.setSize (2, numBlocks * blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        processor.engine.running = b >= startBlock && b < stopBlock;
        // processBlock takes this buffer as input and output, so events left from the previous
        // block could be read again and counted at a later time.
        midi.clear();
        processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            take.audio.copyFrom (c, b * blockSize, block, c, 0, blockSize);
        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            // Both note and channel must match, so that note-ons of other sounds are not taken for
            // kicks.
            if (message.isNoteOn() && message.getNoteNumber() == kickNote &&
                message.getChannel() == kickChannel)
                take.kickStarts.push_back ((b * blockSize + event.samplePosition) / sampleRate);
        }
    }
    return take;
}

// Meets the default Expectations with room to spare: about 1 s of silence before, about ten beats
// at 124 bpm, and 3 s for the last sounds to die away. The tests below damage such a take.
Take cleanTake (double sampleRate = 48000.0)
{
    return recordProcessor (sampleRate, 1.0, 5.0, 3.0);
}

std::vector<std::string> faultsOf (const Take& take)
{
    // The default expectations apply whatever tempo the take was played at, which is what lets the
    // tempo test fail a take.
    return playback::findFaults (playback::analyse (take.audio, take.sampleRate), playback::Expectations{});
}

bool hasFault (const std::vector<std::string>& faults, const std::string& words)
{
    return std::any_of (faults.begin(), faults.end(),
                        [&] (const std::string& fault) { return fault.find (words) != std::string::npos; });
}

// Each fault goes on its own line under the assertion's message; no faults give an empty string.
std::string listed (const std::vector<std::string>& faults)
{
    std::string text;
    for (const auto& fault : faults)
        text += "\n  " + fault;
    return text;
}

class PlaybackAnalysisRates : public ::testing::TestWithParam<double>
{
};

TEST_P (PlaybackAnalysisRates, FindsEachKickWhereTheProcessorStartsItAndPassesACleanTake)
{
    const Take take = cleanTake (GetParam());
    const playback::Findings findings = playback::analyse (take.audio, take.sampleRate);

    ASSERT_GE (take.kickStarts.size(), 10u);
    // The sizes must agree before the loop indexes both lists, so this has to be an ASSERT, which
    // ends the test, and not an EXPECT.
    ASSERT_EQ (findings.kickSeconds.size(), take.kickStarts.size());
    // The analysis keeps every fourth sample, so its kick times come in steps of about 0.083 ms at
    // 48000 Hz; 0.5 ms allows around six of them.
    for (size_t k = 0; k < take.kickStarts.size(); ++k)
        EXPECT_NEAR (findings.kickSeconds[k], take.kickStarts[k], 0.0005) << "kick " << k + 1;

    const auto faults = playback::findFaults (findings, playback::Expectations{});
    EXPECT_TRUE (faults.empty()) << listed (faults);
}

INSTANTIATE_TEST_SUITE_P (SampleRates, PlaybackAnalysisRates, ::testing::Values (44100.0, 48000.0));

class PlaybackAnalysisTempo : public ::testing::TestWithParam<float>
{
};

TEST_P (PlaybackAnalysisTempo, RefusesKicksAtAnotherTempo)
{
    // A beat lasts 500 ms at 120 bpm and 476.19 ms at 126, which is 16.13 and 7.68 ms away from
    // the expected 483.87 and so beyond the 3 ms tolerance.
    const auto faults = faultsOf (recordProcessor (48000.0, 1.0, 5.0, 3.0, GetParam()));
    EXPECT_TRUE (hasFault (faults, "apart; a beat is 483.87 ms")) << listed (faults);
}

INSTANTIATE_TEST_SUITE_P (NearbyTempos, PlaybackAnalysisTempo, ::testing::Values (120.0f, 126.0f));

TEST (PlaybackAnalysis, RefusesAGapThatAMissedCycleLeaves)
{
    Take take = cleanTake();
    // About 3.3 s lies between the fifth and sixth kicks, near 2.92 and 3.40 s. Dropping one block
    // there leaves both hits whole but brings them about 21.3 ms closer together.
    const int gapStart = static_cast<int> (3.3 * take.sampleRate);
    juce::AudioBuffer<float> withGap (2, take.audio.getNumSamples() - blockSize);
    for (int c = 0; c < 2; ++c)
    {
        withGap.copyFrom (c, 0, take.audio, c, 0, gapStart);
        withGap.copyFrom (c, gapStart, take.audio, c, gapStart + blockSize,
                          take.audio.getNumSamples() - gapStart - blockSize);
    }
    take.audio = withGap;

    const auto faults = faultsOf (take);
    EXPECT_TRUE (hasFault (faults, "apart")) << listed (faults);
}

TEST (PlaybackAnalysis, RefusesAMissingKick)
{
    Take take = cleanTake();
    // Clears both channels from 10 ms before the sixth kick for 150 ms. The neighbouring kicks are
    // a beat away and stay untouched.
    const int from = static_cast<int> ((take.kickStarts[5] - 0.01) * take.sampleRate);
    take.audio.clear (from, static_cast<int> (0.15 * take.sampleRate));

    const auto findings = playback::analyse (take.audio, take.sampleRate);
    EXPECT_EQ (findings.kickSeconds.size(), take.kickStarts.size() - 1);
    const auto faults = playback::findFaults (findings, playback::Expectations{});
    // The fault counts the kicks found, from 1: its fifth and sixth are the take's fifth and
    // seventh, two beats apart.
    EXPECT_TRUE (hasFault (faults, "kicks 5 and 6")) << listed (faults);
}

TEST (PlaybackAnalysis, RefusesNaNAndInfinity)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        Take take = cleanTake();
        // One sample in one channel is enough, and the count in the message proves that it was
        // counted once.
        take.audio.setSample (1, static_cast<int> (2.0 * take.sampleRate), bad);
        const auto faults = faultsOf (take);
        EXPECT_TRUE (hasFault (faults, "1 samples are NaN or infinite")) << listed (faults);
    }
}

TEST (PlaybackAnalysis, RefusesSilenceInEitherChannel)
{
    Take take = cleanTake();
    take.audio.clear (1, 0, take.audio.getNumSamples());
    EXPECT_TRUE (hasFault (faultsOf (take), "channel 2 is silent"));

    // With no sound at all findFaults returns early, but only after its loop over the channels, so
    // both are still named.
    take.audio.clear();
    const auto faults = faultsOf (take);
    EXPECT_TRUE (hasFault (faults, "channel 1 is silent")) << listed (faults);
    EXPECT_TRUE (hasFault (faults, "channel 2 is silent")) << listed (faults);
}

TEST (PlaybackAnalysis, RefusesSoundBeforeTheStartAndAfterTheStop)
{
    const auto fromTheStart = faultsOf (recordProcessor (48000.0, 0.0, 5.0, 3.0));
    EXPECT_TRUE (hasFault (fromTheStart, "of silence before the start")) << listed (fromTheStart);

    // With nothing after the playing time the stop block equals the block count, so the switch is
    // never turned off and sound runs into the last second.
    const auto neverStopped = faultsOf (recordProcessor (48000.0, 1.0, 7.0, 0.0));
    EXPECT_TRUE (hasFault (neverStopped, "silent, after the stop")) << listed (neverStopped);
}

TEST (PlaybackAnalysis, RefusesATakeTooShortToShowTheTempo)
{
    // Two seconds hold about five beats, fewer than the eight kicks expected.
    const auto faults = faultsOf (recordProcessor (48000.0, 1.0, 2.0, 3.0));
    EXPECT_TRUE (hasFault (faults, "kicks; expected at least 8")) << listed (faults);
}

TEST (PlaybackAnalysis, RefusesAStartThatIsNotTheKick)
{
    Take take = cleanTake();
    // A lone click at 0.5 s comes after the required 0.25 s of silence, so that check stays quiet,
    // but it lies almost half a second before the first kick.
    take.audio.setSample (0, static_cast<int> (0.5 * take.sampleRate), 0.2f);
    const auto faults = faultsOf (take);
    EXPECT_TRUE (hasFault (faults, "but the first kick at")) << listed (faults);
}
} // namespace
