// Cost of scheduling one audio block: the worst case pattern (every step of all 16 tracks on, at
// 1/32 with 8 repeats, random direction, chance rolls and KEY pitches) against a null engine.
#include "core/StepScheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace
{
// Stands in for a sound engine: a note costs one virtual call and one increment, so the figures
// are nearly all scheduling. The count also shows that the pattern really produced notes.
struct CountingEngine final : LiveNoteTarget
{
    long long notes = 0;
    void noteOn (int32_t, int32_t, int32_t, int32_t, int32_t, double, bool) override { ++notes; }
};

// All tracks get the same settings, and the inner loop fills every step the track holds. Chance is
// 99 instead of 100 so that a step is not certain to play.
Pattern worstCasePattern()
{
    Pattern pattern;
    for (int t = 0; t < trackCount; ++t)
    {
        Track& track = pattern.tracks[t];
        track.speed = 5;
        track.length = 64;
        track.direction = 3;
        track.key = 1;
        track.repeatShape = 1;
        for (Step& step : track.steps)
        {
            step.on = 1;
            step.repeats = 8;
            step.chance = 99;
            step.pitch = 7;
        }
    }
    return pattern;
}
} // namespace

int main()
{
    const Pattern pattern = worstCasePattern();
    StepSettings settings;
    settings.swing = 0.6f;
    settings.swingStyle = 2;
    settings.scaleMask = 0x5AD;

    // One entry per track, all -1. If trackCount grew, the entries left out here would become 0
    // instead, which is a different value from the -1 used for nothing recorded.
    constexpr int32_t nothingRecorded[trackCount] = { -1, -1, -1, -1, -1, -1, -1, -1,
                                                      -1, -1, -1, -1, -1, -1, -1, -1 };
    const struct
    {
        int blockSize;
        double sampleRate, bpm;
    } setups[] = {
        { 64, 48000.0, 120.0 }, { 512, 48000.0, 120.0 }, { 512, 44100.0, 400.0 }, { 8192, 44100.0, 400.0 }
    };

    for (const auto& setup : setups)
    {
        // The sample total is about the same for each setup, so small blocks run more often:
        // 200000 blocks of 64 samples, but 1562 of 8192.
        const int blocks = 12800000 / setup.blockSize; // about 5 minutes of audio at 48 kHz
        // At 120 BPM and 48000 Hz this is 1/24000 beat, so a 512-sample block covers about 0.0213
        // beats.
        const double beatsPerSample = setup.bpm / (setup.sampleRate * 60.0);
        CountingEngine engine;
        double position = 0.0, worst = 0.0;
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < blocks; ++i)
        {
            const double end = position + setup.blockSize * beatsPerSample;
            const auto t0 = std::chrono::steady_clock::now();
            scheduleSteps (pattern, settings, position, end,
                           { engine, nothingRecorded, position, beatsPerSample, true });
            // A maximum keeps any interruption by the operating system, so worst can lie far above
            // the average without the scheduler being the cause.
            worst = std::max (
                worst,
                std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - t0).count());
            // The next block starts at exactly the value this one ended with, so rounding can't
            // open a gap or an overlap between them.
            position = end;
        }
        // The total includes the two clock reads and the maximum of each block, which weighs most
        // on the average of the 64-sample setup.
        const double total =
            std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - begin).count();
        std::printf ("%5d samples at %.0f Hz, %3.0f BPM: %7.3f us per block on average, %7.3f us worst, %.1f "
                     "notes per block\n",
                     setup.blockSize, setup.sampleRate, setup.bpm, total / blocks, worst,
                     static_cast<double> (engine.notes) / blocks);
    }
    return 0;
}
