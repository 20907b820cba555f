// Time per audio block of SequencerEngine::process: the starter pattern with every step of
// every track on, built-in sounds on, at 48000 Hz and 120 BPM.

#include "core/SequencerEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
// Each call builds its own session and engine, so no playback state passes from one measurement to
// the next. The result is a plain mean over the whole run, not a median, so a single slow block is
// spread over all of them.
double microsecondsPerBlock (int blockSize, bool builtInSounds)
{
    auto session = std::make_unique<Session>();
    session->resetSession();
    for (auto& track : session->current.tracks)
        for (auto& step : track.steps)
            step.on = 1;

    SequencerEngine engine;
    engine.session = session.get();
    // Prepared for 8192 samples, the largest block main measures, whatever blockSize is.
    engine.prepare (48000.0, 8192);
    engine.running = true;

    EngineSettings settings;
    settings.hostSync = false;
    settings.tempo = 120.0f;
    settings.builtInSounds = builtInSounds;

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192);
    PlayContext ctx;
    ctx.left = audio.getWritePointer (0);
    ctx.right = audio.getWritePointer (1);
    ctx.numSamples = blockSize;
    ctx.midi = &midi;

    // Integer division drops the last partial block: 2880000 / 8192 gives 351 blocks, 2880000 / 32
    // gives 90000.
    const int blocks = 48000 * 60 / blockSize; // one minute of audio
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        // Both clears are inside the timed loop. The MIDI one is needed because the engine's
        // output events would otherwise be its input in the next block.
        audio.clear();
        engine.process (ctx, settings);
        midi.clear();
    }
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / blocks;
}
} // namespace

int main()
{
    std::printf ("SequencerEngine::process, 16 tracks with every step on, 48000 Hz, 120 BPM\n");
    std::printf ("%8s %14s %14s %12s\n", "block", "MIDI only us", "sounds us", "realtime x");
    for (int blockSize : { 32, 128, 512, 2048, 8192 })
    {
        const double midiOnly = microsecondsPerBlock (blockSize, false);
        const double withSounds = microsecondsPerBlock (blockSize, true);
        // The time the block lasts when played: 512 samples are about 10667 us, so 100 us of work
        // prints as 106.7.
        const double blockMicros = blockSize / 48000.0 * 1e6;
        std::printf ("%8d %14.2f %14.2f %12.1f\n", blockSize, midiOnly, withSounds, blockMicros / withSounds);
    }
    return 0;
}
