// Real-time factor of the whole processor (audio seconds per CPU second of the audio thread),
// playing the starter pattern at 48 kHz in 512-sample blocks, with the built-in sounds on and off.

#include "core/StepwrightProcessor.h"
#include "sounds/WavetableBank.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <ctime>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double audioSeconds = 60.0;
constexpr int requestedWavetables = 16; // the slots every processor asks for at construction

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

double realTimeFactor (bool builtInSounds)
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

    const auto start = threadCpuSeconds();
    for (int i = 0; i < numBlocks; ++i)
    {
        midi.clear();
        processor.processBlock (buffer, midi);
    }
    const auto cpuSeconds = threadCpuSeconds() - start;

    return numBlocks * blockSize / sampleRate / cpuSeconds;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (const bool sounds : { true, false })
        std::printf ("built-in sounds %-3s: real-time factor %10.0fx  (%.0f s of audio, %d-sample blocks at "
                     "%.0f Hz)\n",
                     sounds ? "on" : "off", realTimeFactor (sounds), audioSeconds, blockSize, sampleRate);
    return 0;
}
