/*
 * Checks on which samples the engine's notes start and end, and which step it reports as current.
 * Expected note-ons are worked out straight from the pattern's steps, while patterns with swing,
 * ratchets and random order have no such list and are instead compared with their own output at a
 * block size of 8192. Each run gets a fresh harness, so nothing carries over between block sizes.
 * Both streams are sorted before they are compared, so the order in which events of one sample are
 * written is not tested here.
 */
#include "core/EngineHarness.h"

#include "core/MusicTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
constexpr int64_t samplesPerStep = 6000; // a 1/16 step at 120 BPM and 48000 Hz

// The note-ons the starter pattern plays in its first `steps` 1/16 steps with no swing: every
// track is forward at 1/16, so step number j lands on sample j x 6000.
std::vector<NoteEvent> starterNoteOns (const Pattern& pattern, int steps)
{
    std::vector<NoteEvent> expected;
    for (int t = 0; t < trackCount; ++t)
    {
        const Track& track = pattern.tracks[t];
        for (int j = 0; j < steps; ++j)
        {
            // A track shorter than the run wraps: with length 16, step number 20 reads step 4.
            const Step& step = track.steps[j % track.length];
            if (step.on == 0)
                continue;
            // Default settings: chromatic, root C, no transpose, so a KEY track moves by semitones too.
            const int note = track.key != 0 ? keyPitch (track.note, 0, 0, chromaticScaleMask, step.pitch)
                                            : track.note + step.pitch;
            // Notes are added track by track, not in time order, so the caller has to sort them
            // before comparing.
            expected.push_back ({ j * samplesPerStep, true, note, track.channel, step.velocity });
        }
    }
    return expected;
}

auto byTime (const NoteEvent& e)
{
    return std::make_tuple (e.sample, e.on, e.channel, e.note, e.velocity);
}

// The sample comes after the pitch on purpose: if it came first, two notes one sample apart could
// swap places between runs and be paired with the wrong counterpart.
auto byKey (const NoteEvent& e)
{
    return std::make_tuple (e.on, e.channel, e.note, e.sample, e.velocity);
}

// The same events, each within one sample of its counterpart.
void expectSameStream (std::vector<NoteEvent> actual, std::vector<NoteEvent> expected,
                       const std::string& what)
{
    // Equal sizes also keep expected[i] in range below. A failed ASSERT leaves only this helper,
    // so the calling test goes on with its next block size.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    std::sort (actual.begin(), actual.end(),
               [] (const auto& a, const auto& b) { return byKey (a) < byKey (b); });
    std::sort (expected.begin(), expected.end(),
               [] (const auto& a, const auto& b) { return byKey (a) < byKey (b); });
    for (size_t i = 0; i < actual.size(); ++i)
    {
        const auto& a = actual[i];
        const auto& e = expected[i];
        ASSERT_TRUE (a.on == e.on && a.note == e.note && a.channel == e.channel && a.velocity == e.velocity &&
                     std::abs (a.sample - e.sample) <= 1)
            << what << ": got " << describe (a) << ", expected " << describe (e);
    }
}
} // namespace

TEST (SequencerEngineTiming, StarterPatternNotesLandOnTheirSteps)
{
    const int steps = 32; // two bars
    for (int blockSize : { 1, 31, 512, 8192 })
    {
        EngineHarness h;
        h.engine.running = true;
        // 32 steps are 192000 samples, and step 32 would land on sample 192000, the first one not
        // played, so exactly the listed steps sound.
        h.run (steps * samplesPerStep, blockSize);

        auto actual = noteOns (h.events);
        auto expected = starterNoteOns (h.session->current, steps);
        ASSERT_EQ (actual.size(), expected.size()) << "blocks of " << blockSize;
        std::sort (actual.begin(), actual.end(),
                   [] (const auto& a, const auto& b) { return byTime (a) < byTime (b); });
        std::sort (expected.begin(), expected.end(),
                   [] (const auto& a, const auto& b) { return byTime (a) < byTime (b); });
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_EQ (describe (actual[i]), describe (expected[i])) << "blocks of " << blockSize;

        // Step length 50 %: every note lasts half a step.
        for (const auto& e : h.events)
            if (!e.on)
            {
                // Notes start on multiples of 6000, so a note-off at 9000 leaves 3000, half a
                // step. The last step's notes end at 189000, still inside the run.
                EXPECT_EQ (e.sample % samplesPerStep, samplesPerStep / 2) << describe (e);
            }
    }
}

namespace
{
struct StreamCase
{
    const char* name;
    // A function rather than a ready pattern, so that every run can set up its own new harness.
    void (*setUp) (EngineHarness&);
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of StreamCase.
void PrintTo (const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

void starterAsIs (EngineHarness&) {}

// Everything that moves a hit off the step grid or repeats it.
void busyPattern (EngineHarness& h)
{
    h.settings.swing = 0.6f;
    h.settings.swingStyle = 2; // Lazy
    h.settings.scaleMask = scaleMasks[2];
    h.settings.transpose = 3;
    Pattern& p = h.session->current;
    p.tracks[1].speed = 5; // 1/32, all steps, ratchets and shifts
    p.tracks[1].length = 7;
    for (int i = 0; i < 7; ++i)
    {
        Step& s = p.tracks[1].steps[i];
        s.on = 1;
        s.repeats = static_cast<uint8_t> (1 + i);
        // Shifts run from -45 to 45 and lengths from 20 to 200 percent, so hits move both ways and
        // the later notes reach past their own step.
        s.shift = static_cast<int8_t> (i * 15 - 45);
        s.length = static_cast<uint8_t> (20 + i * 30);
        s.velocity = static_cast<uint8_t> (40 + i * 10);
    }
    p.tracks[1].repeatShape = 1;
    // Random order can only pass if the choice is repeatable and does not depend on how many
    // blocks were processed.
    p.tracks[2].direction = 3; // random
    p.tracks[2].speed = 2;     // 1/8T
    p.tracks[3].direction = 2; // ping-pong
    p.tracks[3].speed = 1;
    // Step 3 lies within the five-step loop, so it comes round 13 times in the 64 steps of four
    // bars.
    p.tracks[5].steps[3] = { 1, 90, 200, 1, 50, 20, 5, 0 }; // long, chancy, shifted
    p.tracks[5].length = 5;
    p.tracks[8].speed = 4; // KEY track at 1/16T
    p.tracks[8].direction = 1;
}

class BlockSizeInvariance : public ::testing::TestWithParam<StreamCase>
{
};

std::vector<NoteEvent> playFourBars (const StreamCase& c, int blockSize)
{
    EngineHarness h;
    c.setUp (h);
    h.engine.running = true;
    h.run (16 * 24000, blockSize);
    h.engine.running = false;
    // Every run stops at sample 384000, so notes cut short here end on the same sample whatever
    // the block size.
    h.processBlock (64); // stop: whatever still sounds ends here
    EXPECT_EQ (findNoteOffFault (h.events), "") << "blocks of " << blockSize;
    return h.events;
}
} // namespace

TEST_P (BlockSizeInvariance, SameMidiInEveryBlockSize)
{
    const auto reference = playFourBars (GetParam(), 8192);
    // Keeps the comparison from passing on empty or nearly empty streams.
    ASSERT_GT (noteOns (reference).size(), 100u);
    for (int blockSize : { 1, 31, 512 })
        expectSameStream (playFourBars (GetParam(), blockSize), reference,
                          "blocks of " + std::to_string (blockSize));
}

INSTANTIATE_TEST_SUITE_P (Patterns, BlockSizeInvariance,
                          ::testing::Values (StreamCase{ "Starter", starterAsIs },
                                             StreamCase{ "Busy", busyPattern }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (SequencerEngineTiming, CurrentStepIsTheStepUnderTheBlockEnd)
{
    EngineHarness h;
    Pattern& p = h.session->current;
    p.tracks[2].direction = 1; // reverse
    p.tracks[4].speed = 2;     // 1/8T
    p.tracks[10].direction = 3;
    h.settings.muted[3] = true;

    h.processBlock (512);
    for (int t = 0; t < trackCount; ++t)
        EXPECT_EQ (h.engine.currentStep[t], -1) << "stopped, track " << t;

    h.engine.running = true; // from beat 0
    // The stopped block has already advanced the sample count by 512, but the transport starts
    // from beat 0, so beats are counted from here.
    const int64_t startedAt = h.samplesDone;
    for (int block : { 3000, 8192, 1, 777, 8000, 5000 })
    {
        h.processBlock (block);
        const double endBeat = static_cast<double> (h.samplesDone - startedAt) / 24000.0;
        for (int t = 0; t < trackCount; ++t)
        {
            const Track& track = p.tracks[t];
            // The small addition keeps a quotient that rounding left just under a whole number
            // from falling back a step. After 24970 samples the beat is 1.0404, which gives 4.16
            // and so step 4 at 1/16.
            const int stepNumber = static_cast<int> (std::floor (endBeat / stepBeats (track.speed) + 1e-9));
            EXPECT_EQ (h.engine.currentStep[t],
                       directionStepIndex (track.direction, track.length, stepNumber, t))
                << "track " << t << " at beat " << endBeat;
        }
    }
    EXPECT_EQ (h.engine.currentStep[0], 4);  // 24,970 samples in: inside step 4
    // In reverse over 16 steps, number 4 is index 15 - 4.
    EXPECT_EQ (h.engine.currentStep[2], 11); // the same step number played in reverse
    h.engine.running = false;
    h.processBlock (64);
    for (int t = 0; t < trackCount; ++t)
        EXPECT_EQ (h.engine.currentStep[t], -1) << "after stop, track " << t;
}
