#pragma once

#include "core/StepwrightProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// Drives a real processor block by block, the way a host without a play head does: the engine
// follows its own play switch (SequencerEngine::running) and the "tempo" parameter.

struct TimedMidi
{
    juce::int64 sample; // from the first processed block's start
    juce::MidiMessage message;
};

// Processes numBlocks stereo blocks of blockSize samples and returns every MIDI event the
// processor wrote, in order, at its sample counted from startSample.
inline std::vector<TimedMidi> processBlocks (StepwrightProcessor& processor, int numBlocks, int blockSize,
                                             juce::int64 startSample = 0)
{
    std::vector<TimedMidi> events;
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        midi.clear();
        processor.processBlock (audio, midi);
        const juce::int64 blockStart = startSample + juce::int64 (b) * blockSize;
        for (const auto event : midi)
            events.push_back ({ blockStart + event.samplePosition, event.getMessage() });
    }
    return events;
}
