// Real-time factor of the whole processor (audio seconds per CPU second of the audio thread),
// playing the starter pattern at 48 kHz in 512-sample blocks, with the built-in sounds on and off.
// Each figure is the median of several runs of 60 s of audio, the spread beside it.

#include "core/StepwrightProcessor.h"
#include "sounds/WavetableBank.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double audioSeconds = 60.0;
constexpr int requestedWavetables = 16; // the slots every processor asks for at construction
constexpr int numRuns = 9;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

// Waits (up to 20 s) until the bank thread has built the requested tables, so that it neither
// competes for the core nor leaves the voices playing the stand-in table.
void waitForWavetables()
{
    for (int waited = 0; bw::slotBuildCount() < requestedWavetables && waited < 2000; ++waited)
        juce::Thread::sleep (10);
}

struct Figures
{
    double median, lowest, highest;
};

Figures realTimeFactors (bool builtInSounds)
{
    StepwrightProcessor processor;
    waitForWavetables();
    processor.setParameterValue ("sounds", builtInSounds ? 1.0f : 0.0f);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.engine.running = true; // no host: the processor's own transport at 124 BPM

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const auto numBlocks = static_cast<int> (audioSeconds * sampleRate / blockSize);

    std::array<double, numRuns> factors{};
    for (auto& factor : factors)
    {
        const auto start = threadCpuSeconds();
        for (int i = 0; i < numBlocks; ++i)
        {
            midi.clear();
            processor.processBlock (buffer, midi);
        }
        factor = numBlocks * blockSize / sampleRate / (threadCpuSeconds() - start);
    }

    std::sort (factors.begin(), factors.end());
    return { factors[numRuns / 2], factors.front(), factors.back() };
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf (
        "Processor on the starter pattern, %d-sample blocks at %.0f Hz, %d runs of %.0f s of audio\n",
        blockSize, sampleRate, numRuns, audioSeconds);
    for (const bool sounds : { true, false })
    {
        const auto figures = realTimeFactors (sounds);
        std::printf ("built-in sounds %-3s: real-time factor %8.0fx  (runs from %.0fx to %.0fx)\n",
                     sounds ? "on" : "off", figures.median, figures.lowest, figures.highest);
    }
    return 0;
}
