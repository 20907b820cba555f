// The built-in sounds through the real processor: every hit is heard from its own sample, and the
// audio is the same sample for sample whatever block size the host uses.

#include "core/StepwrightProcessor.h"
#include "sounds/SoundTable.h"
#include "sounds/VoiceMath.h"
#include "sounds/WavetableBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int referenceBlockSize = 32;
constexpr int eightBeats = 4 * 48000; // at 120 BPM

struct Render
{
    std::vector<float> left, right;
    std::vector<int> noteOnSamples;
};

struct PatternCase
{
    const char* name;
    int sound;   // -1: the starter pattern as it is
    int speed;   // Track::speed
    int repeats; // per step
};

void PrintTo (const PatternCase& c, std::ostream* os)
{
    *os << c.name;
}

// One track's roll on the given sound, every other track silent.
void writeRoll (Pattern& pattern, const PatternCase& c)
{
    for (auto& track : pattern.tracks)
        for (auto& step : track.steps)
            step.on = 0;
    Track& track = pattern.tracks[0];
    track.sound = static_cast<uint8_t> (c.sound);
    track.speed = static_cast<uint8_t> (c.speed);
    track.length = 16;
    for (int i = 0; i < 16; ++i)
    {
        track.steps[i].on = 1;
        track.steps[i].repeats = static_cast<uint8_t> (c.repeats);
    }
}

// Waits (bounded: the bank thread runs at low priority on a shared machine) until the bank hands
// out the own table of every wavetable sound in the pattern, so that no render plays the stand-in.
bool waitForWavetables (const Pattern& pattern)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    for (const auto& track : pattern.tracks)
    {
        const SoundDef& def = getSoundDef (std::min<int> (track.sound, soundCount - 1));
        if (def.kind != VoiceKind::wavetable)
            continue;
        float params[soundParamCount];
        applySoundMacros (def, def.macros[0].value, def.macros[1].value, def.macros[2].value, params);
        const int slot = nearest (params[0]);
        while (slot != 0 && bw::getWavetable (slot) == bw::getWavetable (0))
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }
    return true;
}

// Eight beats at 120 BPM on the processor's own transport, in blocks of blockSize.
Render renderPattern (const PatternCase& c, int blockSize)
{
    StepwrightProcessor processor;
    processor.setParameterValue ("tempo", 120.0f);
    processor.setParameterValue ("sounds", 1.0f);
    if (c.sound >= 0)
        writeRoll (processor.session->current, c);
    EXPECT_TRUE (waitForWavetables (processor.session->current));
    processor.prepareToPlay (sampleRate, blockSize);
    processor.engine.running = true;

    Render render;
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < eightBeats; done += blockSize)
    {
        const int n = std::min (blockSize, eightBeats - done);
        audio.setSize (2, n, false, false, true);
        midi.clear();
        processor.processBlock (audio, midi);
        render.left.insert (render.left.end(), audio.getReadPointer (0), audio.getReadPointer (0) + n);
        render.right.insert (render.right.end(), audio.getReadPointer (1), audio.getReadPointer (1) + n);
        for (const auto event : midi)
            if (event.getMessage().isNoteOn())
                render.noteOnSamples.push_back (done + event.samplePosition);
    }
    return render;
}

double energy (const std::vector<float>& x, int from, int length)
{
    double sum = 0.0;
    for (int i = std::max (from, 0); i < from + length && i < static_cast<int> (x.size()); ++i)
        sum += static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
    return sum;
}

// The note-ons of a roll that are not heard. A hit that sounds from its own sample lifts the
// level well above the fading tail of the hit before (these rolls: 4.9 times or more in energy);
// a hit that never starts leaves that tail, or silence.
std::string missingOnsets (const Render& render)
{
    constexpr int window = 128;
    std::string missing;
    for (const int n : render.noteOnSamples)
        if (!(energy (render.left, n, window) > 2.0 * energy (render.left, n - window, window)))
            missing += " " + std::to_string (n);
    return missing;
}

class BuiltInSoundsBlockSize : public ::testing::TestWithParam<PatternCase>
{
};
} // namespace

TEST_P (BuiltInSoundsBlockSize, EveryHitSoundsAndTheOutputIsTheSameAtEveryBlockSize)
{
    const PatternCase& c = GetParam();
    const BankHandle bank; // keeps the wavetables built between the renders' processors
    const Render reference = renderPattern (c, referenceBlockSize);
    ASSERT_GT (reference.noteOnSamples.size(), 30u);

    if (c.sound >= 0)
    {
        EXPECT_EQ (missingOnsets (reference), "") << "blocks of " << referenceBlockSize;
    }

    for (const int blockSize : { 1, 31, 64, 256, 512, 1000, 1024, 2048, 4096 })
    {
        const Render render = renderPattern (c, blockSize);
        ASSERT_EQ (render.noteOnSamples, reference.noteOnSamples) << "blocks of " << blockSize;
        if (c.sound >= 0)
        {
            EXPECT_EQ (missingOnsets (render), "") << "hits not heard in blocks of " << blockSize;
        }
        int firstDifference = -1;
        for (size_t i = 0; i < render.left.size() && firstDifference < 0; ++i)
            if (render.left[i] != reference.left[i] || render.right[i] != reference.right[i])
                firstDifference = static_cast<int> (i);
        EXPECT_EQ (firstDifference, -1) << "blocks of " << blockSize << " differ from blocks of "
                                        << referenceBlockSize << " first at sample " << firstDifference;
    }
}

INSTANTIATE_TEST_SUITE_P (Patterns, BuiltInSoundsBlockSize,
                          ::testing::Values (PatternCase{ "KickRoll32nds", 0, 5, 8 },
                                             PatternCase{ "ClapRoll16ths", 5, 3, 4 },
                                             PatternCase{ "SnareRoll16ths", 3, 3, 8 },
                                             PatternCase{ "Starter", -1, 0, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
