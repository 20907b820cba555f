/*
 * Tests the step scheduler through three entry points: emitStepEvents gives raw hits in beats,
 * scheduleSteps turns them into note-ons at sample offsets, and renderPatternEvents writes note-on
 * and note-off messages in ticks. Most tests change a few bytes of a default Pattern, run one
 * window of beats and compare the collected events with values worked out by hand. Windows are
 * half-open, [a, b), so consecutive calls have to pass the end of one as the start of the next.
 * EventRecorder and FakeEngine collect the calls in the order they arrive. The last test sends one
 * dense pattern down the live and the offline path and matches the notes of the two.
 */
#include "core/StepScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>
#include <vector>

namespace
{
// A power of two, so products with whole step numbers are exact in a double. That is what lets
// several tests compare starts with EXPECT_EQ instead of a tolerance.
constexpr double sixteenth = 0.25; // beats per step at speed 3

// Keeps the events in the order they are emitted. Tests that index the result directly, such as
// events[1], rely on that order as well as on the values.
struct EventRecorder final : StepEventSink
{
    std::vector<StepEvent> events;
    void addStepEvent (const StepEvent& event) override { events.push_back (event); }
};

// Uses a new recorder for each call, so nothing carries over from one window to the next. The
// result is in emission order, not sorted by time; a and b are beats.
std::vector<StepEvent> eventsIn (const Pattern& pattern, const StepSettings& settings, double a, double b)
{
    EventRecorder recorder;
    emitStepEvents (pattern, settings, a, b, recorder);
    return recorder.events;
}

using Hit = std::tuple<int, int, double, double, int, int, int>; // track, step number, start, length, ...

// The tuple brings the ordering and equality that sortedHits and its callers need. Start and
// length are compared as exact doubles, so a hit whose start differs in the last bit counts as a
// different hit.
Hit hitOf (const StepEvent& e)
{
    return { e.track, e.stepNumber, e.start, e.length, e.note, e.velocity, e.channel };
}

// Sorting takes the emission order out of the comparison, because many short windows deliver the
// tracks interleaved differently from one long window. Duplicates stay in the list, so a hit
// emitted twice still makes two lists unequal.
std::vector<Hit> sortedHits (const std::vector<StepEvent>& events)
{
    std::vector<Hit> hits;
    for (const auto& e : events)
        hits.push_back (hitOf (e));
    std::sort (hits.begin(), hits.end());
    return hits;
}

// Track 0 plays its only step on every step number: length 1, step 0 on. All other tracks are off.
Pattern everyStepPattern (uint8_t speed = 3)
{
    Pattern pattern;
    Track& track = pattern.tracks[0];
    track.speed = speed;
    // With length 1 each step number maps to steps[0], so a test that edits this one step changes
    // every hit. The fields not set here keep their defaults, which the tests see as velocity 100,
    // note 36 and channel 1.
    track.length = 1;
    track.steps[0].on = 1;
    return pattern;
}

// Every speed, direction, repeat shape and KEY setting, with step values spread over the editor
// ranges, plus the steps that push hits furthest from their grid time.
Pattern busyPattern()
{
    // The fixed seed makes each call build the same pattern. The order of the random calls below
    // is part of the data too: adding, removing or moving one changes the values drawn after it,
    // and with them the hit counts that the tests check against minimums.
    juce::Random random (20240611);
    Pattern pattern;
    for (int t = 0; t < trackCount; ++t)
    {
        Track& track = pattern.tracks[t];
        track.speed = static_cast<uint8_t> (t % 6);
        track.length = static_cast<uint8_t> (1 + random.nextInt (64));
        track.direction = static_cast<uint8_t> (t % 4);
        track.repeatShape = static_cast<uint8_t> (t % 3);
        track.key = static_cast<uint8_t> (t >= 8 ? 1 : 0);
        track.note = static_cast<uint8_t> (36 + 3 * t);
        // A channel of its own per track means that in this pattern only hits of the same track
        // can share both note and channel. Strikes that cut each other across tracks are covered
        // by the hand-written offline cases instead.
        track.channel = static_cast<uint8_t> (1 + t);
        for (Step& step : track.steps)
        {
            step.on = static_cast<uint8_t> (random.nextInt (3) != 0 ? 1 : 0);
            step.velocity = static_cast<uint8_t> (1 + random.nextInt (127));
            // nextInt (n) returns 0 to n - 1, so this gives 5 to 200 percent. In the same way
            // shift below runs from -50 to 50 and pitch from -24 to 24.
            step.length = static_cast<uint8_t> (5 + random.nextInt (196));
            step.repeats = static_cast<uint8_t> (1 + random.nextInt (8));
            // About half of the steps always play; the others draw a chance from 0 to 100, so hits
            // that depend on the chance hash are mixed with certain ones.
            step.chance = static_cast<uint8_t> (random.nextBool() ? 100 : random.nextInt (101));
            step.shift = static_cast<int8_t> (random.nextInt (101) - 50);
            step.pitch = static_cast<int8_t> (random.nextInt (49) - 24);
        }
    }

    // Track 3 at 1/16, forward over 4 steps: odd steps as late as anything can be (shift +50,
    // 8 repeats, full swing), step 2 as early (shift -50 and Push moves it back further).
    Track& extreme = pattern.tracks[3];
    extreme.speed = 3;
    extreme.direction = 0;
    extreme.length = 4;
    for (int i = 0; i < 4; ++i)
    {
        Step& step = extreme.steps[i];
        // Clears the random values drawn above, so that length, velocity and pitch are back at
        // their defaults and only the fields set below differ.
        step = Step{};
        step.on = 1;
        step.chance = 100;
        // With full Classic swing, step 1 starts at 1 + 0.5 (shift) + 0.5 (swing) = 2 steps, and
        // its eighth repeat at 2 + 7/8 = 2.875, almost two steps after its grid time. With Push,
        // step 2 starts at 2 - 0.5 - 0.08 = 1.42. A window therefore has to look for hits of step
        // numbers well outside its own range.
        step.shift = static_cast<int8_t> (i % 2 == 1 ? 50 : i == 2 ? -50 : 0);
        step.repeats = static_cast<uint8_t> (i % 2 == 1 ? 8 : 1);
    }
    return pattern;
}

StepSettings busySettings (int swingStyle)
{
    StepSettings settings;
    settings.swing = 1.0f;
    settings.swingStyle = swingStyle;
    settings.root = 4;
    settings.transpose = -3;
    settings.scaleMask = 0x5AD;
    settings.level[2] = 0.5f;
    // Level 0 does not remove hits, it brings them down to velocity 1, so track 7 still takes part
    // in the comparisons. Muted track 6 gives no hits at all.
    settings.level[7] = 0.0f;
    settings.muted[6] = true;
    return settings;
}
} // namespace

// Cuts the same stretch of song into windows of each size and compares the joined hits with those
// of one long window. A hit lost at a boundary and a hit played by both neighbours each make the
// sorted lists differ.
TEST (StepScheduler, ConsecutiveWindowsEmitEveryHitExactlyOnce)
{
    const Pattern pattern = busyPattern();
    // Beats per sample are the tempo divided by samples per minute: 120 / (48000 x 60) = 1/24000.
    // Covering 4 beats in such windows already takes about 96000 calls per swing style, against 16
    // beats for the larger sizes.
    const double oneSample = 120.0 / (48000.0 * 60.0);
    struct Windows
    {
        double size;  // beats
        double until; // windows cover [0, until)
    };
    const Windows windowCases[] = {
        { oneSample, 4.0 },
        { 400.0 / (44100.0 * 60.0), 4.0 }, // one sample at 44.1 kHz, 400 BPM
        { 64 * oneSample, 16.0 },
        { 512 * 133.0 / (44100.0 * 60.0), 16.0 }, // a block at an odd tempo
        { 0.1, 16.0 },
        { sixteenth, 16.0 }, // boundaries on the 1/16 grid: unshifted hits land exactly on them
        { 1.0 / 3.0, 16.0 },
        { 1.0, 16.0 },
        { 4.0, 16.0 },
        { 13.0, 40.0 }, // several bars
    };

    for (int style = 0; style < 4; ++style)
    {
        const StepSettings settings = busySettings (style);

        // Reference: one window reaching far past the end, so its far edge cannot hide hits.
        const std::vector<StepEvent> everything = eventsIn (pattern, settings, 0.0, 64.0);
        // Makes sure that the reference holds a hit exactly on beat 0, the lower edge of the first
        // window. Step 0 of track 3 supplies it, being unshifted, unswung and certain to play.
        ASSERT_TRUE (std::any_of (everything.begin(), everything.end(),
                                  [] (const StepEvent& e) { return e.start == 0.0 && e.stepNumber == 0; }));

        for (const Windows& w : windowCases)
        {
            SCOPED_TRACE (testing::Message() << "style " << style << ", window " << w.size << " beats");
            std::vector<StepEvent> expected;
            std::copy_if (everything.begin(), everything.end(), std::back_inserter (expected),
                          [&] (const StepEvent& e) { return e.start < w.until; });
            // Guards against a comparison that passes because both lists are empty or nearly so.
            ASSERT_GT (expected.size(), 250u);

            std::vector<StepEvent> joined;
            int outsideItsWindow = 0;
            for (double a = 0.0; a < w.until;)
            {
                // The last window is cut at the limit: size 13 up to beat 40 gives [0, 13), [13,
                // 26), [26, 39) and [39, 40).
                const double b = std::min (a + w.size, w.until);
                for (const StepEvent& e : eventsIn (pattern, settings, a, b))
                {
                    // Checks the other half of the contract: a hit has to come from the window
                    // that contains its start. The sorted comparison alone would accept a hit
                    // delivered by the wrong window.
                    outsideItsWindow += (e.start < a || e.start >= b) ? 1 : 0;
                    joined.push_back (e);
                }
                // The next window starts at the very double on which this one ended. Computing the
                // boundaries separately, as index x size, could round differently and open a gap
                // or an overlap.
                a = b;
            }
            EXPECT_EQ (outsideItsWindow, 0);
            // Needs starts and lengths that are bit for bit the same whichever window asks for
            // them, so the scheduler may not derive a start from the window's own edge.
            EXPECT_EQ (sortedHits (joined), sortedHits (expected));
        }
    }
}

// The hit lies exactly on the shared boundary of two windows: 4 steps x 0.25 = beat 1.0. The start
// of a window is included and its end is not.
TEST (StepScheduler, HitExactlyAtWindowEndBelongsToTheNextWindow)
{
    Pattern pattern;
    pattern.tracks[0].steps[4].on = 1; // beat 1.0 at 1/16

    EXPECT_TRUE (eventsIn (pattern, {}, 0.0, 1.0).empty());
    const auto next = eventsIn (pattern, {}, 1.0, 2.0);
    ASSERT_EQ (next.size(), 1u);
    EXPECT_EQ (next[0].start, 1.0);
    EXPECT_EQ (next[0].stepNumber, 4);
}

// The offsets repeat every four step numbers: odd ones take one offset, 2, 6, 10 and so on
// another, and multiples of four stay on the grid.
TEST (StepScheduler, EachSwingFeelMovesItsSteps)
{
    struct Case
    {
        int style;
        double odd;        // offset of odd step numbers, in steps at swing 100 %
        double secondEven; // offset of step numbers 2, 6, 10 ...
        int oddVelocity;   // of a velocity 100 step
    };
    const Case cases[] = {
        { 0, 0.5, 0.0, 100 },    // Classic
        { 1, 0.4, 0.0, 75 },     // Tight: odd steps lose a quarter
        { 2, 0.5, 0.12, 100 },   // Lazy
        { 3, 0.42, -0.08, 100 }, // Push
        { 4, 0.5, 0.0, 100 },    // unknown stored styles swing like Classic
        { -1, 0.5, 0.0, 100 },
    };

    const Pattern pattern = everyStepPattern();
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.style);
        StepSettings settings;
        settings.swing = 1.0f;
        settings.swingStyle = c.style;

        // Two beats hold step numbers 0 to 7. The latest, 7 with offset 0.5, starts at 1.875 beats
        // and stays inside, and step number 8 is on beat 2.0 and outside, so the count is 8 for
        // each style.
        const auto events = eventsIn (pattern, settings, 0.0, 2.0);
        ASSERT_EQ (events.size(), 8u);
        for (const StepEvent& e : events)
        {
            const int j = e.stepNumber;
            // For Push, step number 6 is expected at (6 - 0.08) x 0.25 = 1.48 beats; for Tight,
            // step number 1 at 1.4 x 0.25 = 0.35 beats with velocity 75.
            const double offset = j % 2 == 1 ? c.odd : j % 4 == 2 ? c.secondEven : 0.0;
            EXPECT_DOUBLE_EQ (e.start, (j + offset) * sixteenth) << j;
            EXPECT_EQ (e.velocity, j % 2 == 1 ? c.oddVelocity : 100) << j;
        }
    }
}

TEST (StepScheduler, SwingScalesWithItsAmount)
{
    StepSettings settings;
    settings.swingStyle = 1; // Tight
    // The amount scales both effects of Tight: the delay is 0.5 x 0.4 = 0.2 steps, and the loss of
    // velocity is half of a quarter, which leaves a factor of 0.875.
    settings.swing = 0.5f;
    const auto half = eventsIn (everyStepPattern(), settings, 0.0, 0.5);
    ASSERT_EQ (half.size(), 2u);
    EXPECT_DOUBLE_EQ (half[1].start, 1.2 * sixteenth);
    EXPECT_EQ (half[1].velocity, 88) << "100 x 0.875 = 87.5 rounds to the even 88";

    settings.swing = 0.0f;
    const auto straight = eventsIn (everyStepPattern(), settings, 0.0, 0.5);
    ASSERT_EQ (straight.size(), 2u);
    // Without swing the start has to be exactly on the grid, hence the exact comparison here and
    // the tolerant one above.
    EXPECT_EQ (straight[1].start, sixteenth);
    EXPECT_EQ (straight[1].velocity, 100);
}

// Of the valid speeds, 1, 3 and 5 swing while 0, 2 and 4 keep to the grid. Bytes past 5 share the
// step length of speed 5 but not its swing, so the two properties cannot be derived from one
// clamped value.
TEST (StepScheduler, OnlyStraightSpeedsSwing)
{
    struct Case
    {
        uint8_t speed;
        double stepLength;
        bool swings;
    };
    const Case cases[] = {
        { 0, 1.0, false },   { 1, 0.5, true },        { 2, 1.0 / 3.0, false },
        { 3, 0.25, true },   { 4, 1.0 / 6.0, false }, { 5, 0.125, true },
        { 6, 0.125, false }, { 9, 0.125, false },     { 255, 0.125, false }, // stored bytes play at 1/32
    };

    StepSettings settings;
    settings.swing = 1.0f;
    settings.swingStyle = 1; // Tight, so the velocity shows it too
    for (const Case& c : cases)
    {
        SCOPED_TRACE (int (c.speed));
        const auto events = eventsIn (everyStepPattern (c.speed), settings, 0.0, 4 * c.stepLength);
        ASSERT_EQ (events.size(), 4u);
        // Step number 2 has no offset under Tight, so this checks the step length by itself,
        // before the next line adds the swing of step number 1.
        EXPECT_EQ (events[2].start, 2 * c.stepLength);
        EXPECT_DOUBLE_EQ (events[1].start, (c.swings ? 1.4 : 1.0) * c.stepLength);
        EXPECT_EQ (events[1].velocity, c.swings ? 75 : 100);
    }
}

// The factors fall from 1 to 0.475 in equal steps over the repeats, and the result is rounded: 127
// x 0.825 = 104.775 gives 105, and 127 x 0.475 = 60.325 gives 60. Build up uses the same factors
// in reverse order.
TEST (StepScheduler, RepeatShapesScaleTheVelocityOfEachRepeat)
{
    struct Case
    {
        uint8_t shape;
        uint8_t velocity;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { 0, 127, { 127, 127, 127, 127 } }, // Even
        { 1, 127, { 127, 105, 83, 60 } },   // Fade out: x 1, 0.825, 0.65, 0.475
        { 1, 120, { 120, 99, 78, 57 } },
        { 2, 127, { 60, 83, 105, 127 } }, // Build up: x 0.475, 0.65, 0.825, 1
        { 2, 120, { 57, 78, 99, 120 } },
        { 9, 127, { 127, 127, 127, 127 } }, // unknown stored shapes are Even
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "shape " << int (c.shape) << ", velocity " << int (c.velocity));
        Pattern pattern = everyStepPattern();
        pattern.tracks[0].repeatShape = c.shape;
        pattern.tracks[0].steps[0].repeats = 4;
        pattern.tracks[0].steps[0].velocity = c.velocity;

        // The window is one step long, so it holds the four repeats at 0, 1/16, 2/16 and 3/16
        // beats and leaves out the next step at 1/4. The repeats all carry the step number of
        // their step.
        const auto events = eventsIn (pattern, {}, 0.0, sixteenth);
        std::vector<int> velocities;
        for (size_t k = 0; k < events.size(); ++k)
        {
            velocities.push_back (events[k].velocity);
            EXPECT_DOUBLE_EQ (events[k].start, static_cast<double> (k) * sixteenth / 4);
            EXPECT_EQ (events[k].stepNumber, 0);
        }
        EXPECT_EQ (velocities, c.expected);
    }

    // The boundary case of the shapes: with one repeat there is no course to fade along, so Fade
    // out has to leave the velocity whole.
    Pattern single = everyStepPattern();
    single.tracks[0].repeatShape = 1;
    single.tracks[0].steps[0].velocity = 127;
    EXPECT_EQ (eventsIn (single, {}, 0.0, sixteenth).at (0).velocity, 127) << "a single hit has no shape";
}

// The length is the stored percentage of one repeat's share of the step. With more than one repeat
// it is capped at that share, and the result is raised to at least 0.01 beats. Thus 200 % with 3
// repeats gives 0.25 / 3, and 5 % with 8 repeats would be about 0.0016 and becomes 0.01.
TEST (StepScheduler, NoteLengthsFollowStepLengthAndRepeats)
{
    struct Case
    {
        uint8_t length; // percent of a step
        uint8_t repeats;
        double beats;
    };
    const Case cases[] = {
        { 50, 1, 0.125 },
        { 100, 1, 0.25 },
        { 200, 1, 0.5 },      // one hit may last two steps
        { 200, 3, 0.25 / 3 }, // repeats last at most their share of the step
        { 50, 4, 0.5 * 0.25 / 4 },
        { 255, 2, 0.125 }, // stored lengths past the editor range
        { 3, 1, 0.01 },    // 0.0075 beats is raised to the minimum
        { 0, 1, 0.01 },
        { 5, 8, 0.01 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << int (c.length) << "% x " << int (c.repeats));
        Pattern pattern = everyStepPattern();
        pattern.tracks[0].steps[0].length = c.length;
        pattern.tracks[0].steps[0].repeats = c.repeats;

        const auto events = eventsIn (pattern, {}, 0.0, sixteenth);
        ASSERT_EQ (events.size(), static_cast<size_t> (c.repeats));
        for (const StepEvent& e : events)
            EXPECT_NEAR (e.length, c.beats, 1e-12);
    }
}

// Velocity times level is rounded and then held within 1 to 127. The last row shows the order: 200
// x 0.5 = 100 uses the stored byte as it is, whereas clamping it to 127 first would give 64.
TEST (StepScheduler, VelocityIsRoundedHalvesToEvenAndKeptAudible)
{
    struct Case
    {
        uint8_t velocity;
        float level;
        int expected;
    };
    // The levels are eighths and quarters, which a float holds exactly, so 12.5, 37.5 and 62.5 are
    // true ties and show the rounding to even: 12, 38 and 62.
    const Case cases[] = {
        { 100, 0.125f, 12 }, // 12.5
        { 100, 0.375f, 38 }, // 37.5
        { 100, 0.625f, 62 }, // 62.5
        { 100, 0.0f, 1 },    // level 0 still plays; only mute silences a track
        { 1, 0.25f, 1 },     { 127, 1.0f, 127 }, { 0, 1.0f, 1 }, // stored bytes outside 1..127
        { 255, 1.0f, 127 },  { 200, 0.5f, 100 },
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << int (c.velocity) << " x " << c.level);
        Pattern pattern = everyStepPattern();
        pattern.tracks[0].steps[0].velocity = c.velocity;
        StepSettings settings;
        settings.level[0] = c.level;

        const auto events = eventsIn (pattern, settings, 0.0, sixteenth);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].velocity, c.expected);
    }
}

TEST (StepScheduler, MutedTracksAreSilent)
{
    Pattern pattern = everyStepPattern();
    // A copy of the muted track, so the two would sound alike; the four hits left in one beat have
    // to come from this one.
    pattern.tracks[5] = pattern.tracks[0];
    StepSettings settings;
    settings.muted[0] = true;

    const auto events = eventsIn (pattern, settings, 0.0, 1.0);
    ASSERT_EQ (events.size(), 4u);
    for (const StepEvent& e : events)
        EXPECT_EQ (e.track, 5);
}

// Recomputes both choices with directionStepIndex and chanceHash and compares them with what was
// played. No state may run along from hit to hit, otherwise a window entered late would choose
// differently.
TEST (StepScheduler, RandomDirectionAndChanceDependOnlyOnTrackAndStepNumber)
{
    // Identical random tracks on two slots; each step's pitch names it, so the note tells the step.
    Pattern pattern;
    for (int t : { 2, 11 })
    {
        Track& track = pattern.tracks[t];
        track.direction = 3;
        track.note = 40;
        for (int i = 0; i < 16; ++i)
        {
            track.steps[i].on = 1;
            // The same chance on each step keeps the two choices apart: whether a step number
            // plays does not depend on which step the random direction picks for it.
            track.steps[i].chance = 50;
            track.steps[i].pitch = static_cast<int8_t> (i);
        }
    }

    const auto check = [&] (double a, double b)
    {
        std::vector<int> played[trackCount];
        for (const StepEvent& e : eventsIn (pattern, {}, a, b))
        {
            // The step's pitch equals its index, so note 40 + n means that step n was chosen.
            EXPECT_EQ (e.note, 40 + directionStepIndex (3, 16, e.stepNumber, e.track)) << e.stepNumber;
            played[e.track].push_back (e.stepNumber);
        }

        for (int t : { 2, 11 })
        {
            std::vector<int> expected;
            // Beats divided by 0.25 give the step numbers of the window, for example 4000 to 4015
            // for beats 1000 to 1004. Both limits are whole numbers, so the casts lose nothing.
            for (int j = static_cast<int> (a / sixteenth); j < static_cast<int> (b / sixteenth); ++j)
                if (chanceHash (j, t) % 100 < 50)
                    expected.push_back (j);
            EXPECT_EQ (played[t], expected) << "track " << t;
        }
        EXPECT_NE (played[2], played[11]) << "the track number seeds both choices";
    };

    check (0.0, 64.0);
    check (1000.0, 1004.0); // a window joined late makes the same choices for its step numbers
}

TEST (StepScheduler, ChanceBoundsAlwaysOrNeverPlay)
{
    // A remainder of a division by 100 stays below 100, so chance 100 and a stored 200 let each of
    // the 16 step numbers through, while 0 lets none through.
    const std::pair<int, size_t> cases[] = { { 0, 0 }, { 100, 16 }, { 200, 16 } }; // chance, hits in 4 beats
    for (const auto& [chance, hits] : cases)
    {
        Pattern pattern = everyStepPattern();
        pattern.tracks[0].steps[0].chance = static_cast<uint8_t> (chance);
        EXPECT_EQ (eventsIn (pattern, {}, 0.0, 4.0).size(), hits) << chance;
    }
}

TEST (StepScheduler, KeyTracksFollowTheScaleOthersAddSemitones)
{
    StepSettings settings;
    settings.root = 2; // D minor: D E F G A A# C
    // Bit n stands for the semitone n above the root. 0x5AD has bits 0, 2, 3, 5, 7, 8 and 10 set,
    // which counted from D are the seven notes named above.
    settings.scaleMask = 0x5AD;
    settings.transpose = 5;

    struct Case
    {
        bool key;
        uint8_t note;
        int8_t pitch;
        int expected;
    };
    // The KEY rows fix the order of work: transpose first, then raise to the next note of the
    // scale, then count the pitch in scale steps. For note 61 that is 61 + 5 = 66, raised to 67,
    // and pitch 0 leaves it there. Without KEY the pitch is added in semitones and the sum is held
    // within 0 to 127: 120 + 24 = 144 becomes 127 and 5 - 24 = -19 becomes 0.
    const Case cases[] = {
        { true, 60, 3, 70 },  // 60 + 5 = F, up three scale steps: G A A#
        { true, 61, 0, 67 },  // 66 (F#) is raised into the scale
        { true, 60, -1, 64 }, // F down one scale step: E
        { false, 60, 3, 63 }, // root, scale and transpose do not apply
        { false, 61, 0, 61 }, { false, 120, 24, 127 },
        { false, 5, -24, 0 }, { false, 200, 0, 127 }, // stored note byte past 127
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.key ? "KEY " : "") << int (c.note) << " " << int (c.pitch));
        Pattern pattern = everyStepPattern();
        pattern.tracks[0].key = c.key ? 1 : 0;
        pattern.tracks[0].note = c.note;
        pattern.tracks[0].steps[0].pitch = c.pitch;

        const auto events = eventsIn (pattern, settings, 0.0, sixteenth);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].note, c.expected);
    }
}

TEST (StepScheduler, StoredTrackBytesOutOfRangeAreClampedAtUse)
{
    {
        SCOPED_TRACE ("length 0 plays step 0 on every step number");
        Pattern pattern;
        pattern.tracks[0].length = 0;
        pattern.tracks[0].direction = 2;
        pattern.tracks[0].steps[0].on = 1;
        pattern.tracks[0].steps[1].on = 1;
        // Gives step 1 a note of its own, 41, so that reaching it by mistake would show up in the
        // notes and not only in the count.
        pattern.tracks[0].steps[1].pitch = 5;
        const auto events = eventsIn (pattern, {}, 0.0, 1.0);
        ASSERT_EQ (events.size(), 4u);
        for (const StepEvent& e : events)
            EXPECT_EQ (e.note, 36);
    }
    {
        SCOPED_TRACE ("length 200 plays 64 steps");
        Pattern pattern;
        pattern.tracks[0].length = 200;
        pattern.tracks[0].steps[63].on = 1;
        // 32 beats hold step numbers 0 to 127. With the length limited to 64, the only active
        // step, 63, comes round exactly twice.
        const auto events = eventsIn (pattern, {}, 0.0, 32.0);
        ASSERT_EQ (events.size(), 2u);
        EXPECT_EQ (events[0].stepNumber, 63);
        EXPECT_EQ (events[1].stepNumber, 127);
    }
    {
        SCOPED_TRACE ("direction 9 plays forward");
        Pattern pattern;
        pattern.tracks[0].direction = 9;
        pattern.tracks[0].length = 4;
        for (int i = 0; i < 4; ++i)
        {
            pattern.tracks[0].steps[i].on = 1;
            // The pitch makes each step recognisable, so the list of notes below shows the order
            // in which the steps were played.
            pattern.tracks[0].steps[i].pitch = static_cast<int8_t> (i);
        }
        std::vector<int> notes;
        for (const StepEvent& e : eventsIn (pattern, {}, 0.0, 2.0))
            notes.push_back (e.note);
        EXPECT_EQ (notes, (std::vector<int>{ 36, 37, 38, 39, 36, 37, 38, 39 }));
    }
    // Stored channels are held within 1 to 16, the range that MIDI has; 0 moves up to 1, and
    // larger bytes move down to 16.
    const std::pair<int, int> channels[] = { { 0, 1 }, { 1, 1 }, { 16, 16 }, { 17, 16 }, { 255, 16 } };
    for (const auto& [stored, used] : channels)
    {
        SCOPED_TRACE (testing::Message() << "channel " << stored);
        Pattern pattern = everyStepPattern();
        pattern.tracks[0].channel = static_cast<uint8_t> (stored);
        EXPECT_EQ (eventsIn (pattern, {}, 0.0, sixteenth).at (0).channel, used);
    }
}

TEST (StepScheduler, StoredStepBytesOutOfRangeAreClampedAtUse)
{
    const std::pair<int, size_t> repeats[] = { { 0, 1 }, { 8, 8 }, { 9, 8 }, { 200, 8 } }; // stored, hits
    for (const auto& [stored, hits] : repeats)
    {
        SCOPED_TRACE (testing::Message() << "repeats " << stored);
        Pattern pattern = everyStepPattern();
        pattern.tracks[0].steps[0].repeats = static_cast<uint8_t> (stored);
        EXPECT_EQ (eventsIn (pattern, {}, 0.0, sixteenth).size(), hits);
    }
    {
        SCOPED_TRACE ("an early start is clamped to beat 0");
        Pattern pattern;
        pattern.tracks[0].steps[0].on = 1;
        pattern.tracks[0].steps[0].shift = -50;
        pattern.tracks[0].steps[1].on = 1;
        // The shift is applied as stored, not limited to -50: 0.25 - 1.28 x 0.25 = -0.07 beats,
        // which is then raised to 0. Limited to -50, the step would start at 0.125.
        pattern.tracks[0].steps[1].shift = -128; // stored, far past the editor's -50
        pattern.tracks[0].steps[1].repeats = 2;
        const auto events = eventsIn (pattern, {}, 0.0, 0.2);
        ASSERT_EQ (events.size(), 3u);
        EXPECT_EQ (events[0].start, 0.0);
        EXPECT_EQ (events[0].stepNumber, 0);
        EXPECT_EQ (events[1].start, 0.0);
        EXPECT_EQ (events[1].stepNumber, 1);
        // The repeats count from the clamped start: 0 + 0.25 / 2 = 0.125. Counted from -0.07, the
        // second one would come at 0.055.
        EXPECT_DOUBLE_EQ (events[2].start, sixteenth / 2);
        // Hits moved up to beat 0 belong to the window that starts there. This window ends at 0,
        // so it must not claim them even though their unclamped times lie inside it.
        EXPECT_TRUE (eventsIn (pattern, {}, -1.0, 0.0).empty()) << "nothing plays before beat 0";
    }
}

TEST (StepScheduler, WindowsOutsideTheSongAreHarmless)
{
    const Pattern pattern = busyPattern();
    EXPECT_TRUE (eventsIn (pattern, {}, 2.0, 2.0).empty());
    EXPECT_TRUE (eventsIn (pattern, {}, 3.0, 2.0).empty());
    // Ordered comparisons with NaN are false, so a check that only rejects b <= a would let this
    // window through.
    EXPECT_TRUE (eventsIn (pattern, {}, std::nan (""), 2.0).empty());
    // The two ends are different doubles, so the window is not empty, but its step numbers are far
    // beyond the range of a 64-bit integer.
    EXPECT_TRUE (eventsIn (pattern, {}, 1.0e300, 1.0e300 + 1.0e290).empty());
}

//==============================================================================
namespace
{
// The fields stand in the order of the noteOn parameters because the fake fills them by position.
// The first five have the same type, so a changed order would compile and mix up the values.
struct NoteOnCall
{
    int32_t sampleOffset, track, note, velocity, channel;
    double lengthSamples;
    bool builtInSounds;
};

// Collects the calls of the live path without playing anything. Offsets are relative to the block
// of the call, so a test that runs several blocks has to read and clear the list after each one.
struct FakeEngine final : LiveNoteTarget
{
    std::vector<NoteOnCall> calls;
    void noteOn (int32_t sampleOffset, int32_t track, int32_t note, int32_t velocity, int32_t channel,
                 double lengthSamples, bool builtInSounds) override
    {
        calls.push_back ({ sampleOffset, track, note, velocity, channel, lengthSamples, builtInSounds });
    }
};

// One entry per track, holding the number of the step just recorded there. Step numbers start at
// 0, so -1 matches none and nothing is held back.
constexpr int32_t nothingRecorded[trackCount] = { -1, -1, -1, -1, -1, -1, -1, -1,
                                                  -1, -1, -1, -1, -1, -1, -1, -1 };
} // namespace

TEST (StepSchedulerLive, HitsBecomeNoteOnsAtTruncatedSampleOffsets)
{
    Pattern pattern;
    Track& track = pattern.tracks[0];
    track.steps[5].on = 1; // beat 1.25, half a step long
    track.steps[6].on = 1; // beat 1.5, three hits of a third of a step each
    track.steps[6].repeats = 3;
    track.steps[6].length = 100;
    track.steps[6].velocity = 90;
    track.note = 50;
    track.channel = 3;

    // A power of two keeps the sums exact: a beat is 4096 samples and a 1/16 step 1024.
    constexpr double beatsPerSample = 1.0 / 4096;
    // Places the block start 2.7 samples before the first hit, so that truncation (2) and rounding
    // (3) give different offsets.
    const double blockStart = 1.25 - 2.7 * beatsPerSample;
    FakeEngine engine;
    // The window covers 2048 samples, or half a beat, and ends just before beat 1.75, so it takes
    // in step 5 and the three repeats of step 6.
    scheduleSteps (pattern, {}, blockStart, blockStart + 2048 * beatsPerSample,
                   { engine, nothingRecorded, blockStart, beatsPerSample, false });

    ASSERT_EQ (engine.calls.size(), 4u);
    const int expectedOffsets[] = { 2, 1026, 1368, 1709 }; // 2.7, 1026.7, 1368.03, 1709.37 samples
    for (size_t i = 0; i < 4; ++i)
    {
        const NoteOnCall& call = engine.calls[i];
        EXPECT_EQ (call.sampleOffset, expectedOffsets[i]) << i;
        EXPECT_EQ (call.track, 0);
        EXPECT_EQ (call.note, 50);
        EXPECT_EQ (call.velocity, i == 0 ? 100 : 90);
        EXPECT_EQ (call.channel, 3);
        EXPECT_FALSE (call.builtInSounds);
    }
    // Half of a step of 1024 samples. The repeats last a third of a step, 341.33 samples, and keep
    // their fraction, unlike the offsets.
    EXPECT_EQ (engine.calls[0].lengthSamples, 512.0);
    EXPECT_NEAR (engine.calls[1].lengthSamples, 4096.0 / 12, 1e-9) << "lengths in samples are not rounded";
}

TEST (StepSchedulerLive, OffsetsCountFromTheBlockStartNotTheWindowStart)
{
    // The engine splits a block at a scene switch: the second call's window starts mid-block.
    Pattern pattern;
    pattern.tracks[0].steps[5].on = 1;
    FakeEngine engine;
    // The window starts at beat 1.25 and the block at 1.0, so the offset is 0.25 x 4096 = 1024.
    // Measured from the window start it would be 0.
    scheduleSteps (pattern, {}, 1.25, 1.5, { engine, nothingRecorded, 1.0, 1.0 / 4096, true });

    ASSERT_EQ (engine.calls.size(), 1u);
    EXPECT_EQ (engine.calls[0].sampleOffset, 1024);
    EXPECT_TRUE (engine.calls[0].builtInSounds);
}

TEST (StepSchedulerLive, StepJustRecordedOnATrackIsNotPlayedAgain)
{
    Pattern pattern;
    for (int t : { 0, 1 })
    {
        pattern.tracks[t].steps[5].on = 1;
        pattern.tracks[t].steps[5].repeats = 2;
        pattern.tracks[t].steps[6].on = 1;
    }
    int32_t recorded[trackCount];
    std::copy (std::begin (nothingRecorded), std::end (nothingRecorded), recorded);
    // Holds back step number 5 on track 1 with both of its repeats. Step 6 of that track and the
    // same step on track 0 have to go on playing.
    recorded[1] = 5;

    FakeEngine engine;
    scheduleSteps (pattern, {}, 1.0, 2.0, { engine, recorded, 1.0, 1.0 / 4096, true });

    std::vector<std::pair<int, int>> played; // track, offset
    for (const NoteOnCall& call : engine.calls)
        played.emplace_back (call.track, call.sampleOffset);
    EXPECT_EQ (played,
               (std::vector<std::pair<int, int>>{ { 0, 1024 }, { 0, 1536 }, { 0, 2048 }, { 1, 2048 } }));
}

//==============================================================================
namespace
{
using Sequences = std::array<juce::MidiMessageSequence, trackCount>;

struct MidiEvent
{
    double ticks;
    std::vector<uint8_t> bytes;
};

// Copies time and raw bytes out of the sequence in its stored order, so tests can check whole
// messages and also which of two messages on the same tick comes first.
std::vector<MidiEvent> eventsOf (const juce::MidiMessageSequence& sequence)
{
    std::vector<MidiEvent> events;
    for (const auto* holder : sequence)
    {
        const auto& m = holder->message;
        events.push_back ({ m.getTimeStamp(), { m.getRawData(), m.getRawData() + m.getRawDataSize() } });
    }
    return events;
}
} // namespace

TEST (StepSchedulerOffline, WritesNoteOnAndNoteOffPerHitIntoTheTracksSequence)
{
    Pattern pattern;
    Track& track = pattern.tracks[4];
    track.channel = 10;
    track.note = 38;
    track.steps[0].on = 1;
    track.steps[0].velocity = 90;
    track.steps[1].on = 1;
    track.steps[1].length = 100; // its note-off meets the next note-on at tick 480
    track.steps[2].on = 1;
    StepSettings settings;
    settings.muted[5] = true;
    // A copy of the sounding track on a muted slot: if the mute were ignored, the loop below would
    // find events in sequence 5.
    pattern.tracks[5] = track;

    Sequences sequences;
    // At 960 ticks per beat a 1/16 step is 240 ticks. The 8 is the length in bars, which puts the
    // end of the song at beat 32 or tick 30720.
    renderPatternEvents (pattern, settings, 0.0, 0.75, { sequences, 960, 8 });

    for (int t = 0; t < trackCount; ++t)
        if (t != 4)
        {
            EXPECT_EQ (sequences[static_cast<size_t> (t)].getNumEvents(), 0) << t;
        }

    const auto events = eventsOf (sequences[4]);
    ASSERT_EQ (events.size(), 6u);
    // The first byte holds the message type and the channel less one: 0x99 is a note-on and 0x89 a
    // note-off on channel 10.
    const std::vector<std::pair<double, std::vector<uint8_t>>> expected = {
        { 0.0, { 0x99, 38, 90 } },    { 120.0, { 0x89, 38, 0 } },
        { 240.0, { 0x99, 38, 100 } }, { 480.0, { 0x89, 38, 0 } }, // the note-off first at one tick
        { 480.0, { 0x99, 38, 100 } }, { 600.0, { 0x89, 38, 0 } },
    };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (events[i].ticks, expected[i].first) << i;
        EXPECT_EQ (events[i].bytes, expected[i].second) << i;
    }
}

TEST (StepSchedulerOffline, TimesAreRoundedToWholeTicks)
{
    Pattern pattern;
    pattern.tracks[0].speed = 2; // 1/8T: step 1 at a third of a beat
    pattern.tracks[0].steps[1].on = 1;
    // Needed to keep the tracks apart: both are on channel 1, and with the same note the strike on
    // track 0 at tick 320 would end this one before tick 362.
    pattern.tracks[1].note = 38;
    pattern.tracks[1].steps[1].on = 1;
    pattern.tracks[1].steps[1].shift = 1; // 0.2525 beats, 242.4 ticks, ending at 362.4

    Sequences sequences;
    renderPatternEvents (pattern, {}, 0.0, 1.0, { sequences, 960, 8 });

    ASSERT_EQ (sequences[0].getNumEvents(), 2);
    EXPECT_EQ (sequences[0].getEventTime (0), 320.0);
    ASSERT_EQ (sequences[1].getNumEvents(), 2);
    EXPECT_EQ (sequences[1].getEventTime (0), 242.0);
    EXPECT_EQ (sequences[1].getEventTime (1), 362.0);
}

// Every note ends at its own end or at the next strike of the same note and channel, on any
// track, decided in whole ticks: at one tick the note-off comes first, no note-off is left
// without its note, and no note lasts no tick.
TEST (StepSchedulerOffline, NotesEndAtTheirOwnEndOrAtTheNextStrike)
{
    using Event = std::tuple<int, double, std::vector<uint8_t>>; // track, tick, bytes
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything; each one
        // works only on the pattern and settings passed to it.
        void (*setUp) (Pattern&, StepSettings&);
        double from, to; // beats
        std::vector<Event> expected;
    };
    const Case cases[] = {
        { "repeats at 100 % end where the next repeat starts (a hair after it, in beats)",
          [] (Pattern& p, StepSettings&)
          {
              Step& step = p.tracks[0].steps[1]; // 240 ticks, six repeats of 40
              step.on = 1;
              step.repeats = 6;
              step.length = 100;
          },
          0.0,
          0.5,
          { { 0, 240, { 0x90, 36, 100 } },
            { 0, 280, { 0x80, 36, 0 } },
            { 0, 280, { 0x90, 36, 100 } },
            { 0, 320, { 0x80, 36, 0 } },
            { 0, 320, { 0x90, 36, 100 } },
            { 0, 360, { 0x80, 36, 0 } },
            { 0, 360, { 0x90, 36, 100 } },
            { 0, 400, { 0x80, 36, 0 } },
            { 0, 400, { 0x90, 36, 100 } },
            { 0, 440, { 0x80, 36, 0 } },
            { 0, 440, { 0x90, 36, 100 } },
            { 0, 480, { 0x80, 36, 0 } } } },
        { "steps at 200 % end at the next step, the last at its own end",
          [] (Pattern& p, StepSettings&)
          {
              for (int i = 0; i < 3; ++i)
              {
                  p.tracks[0].steps[i].on = 1;
                  p.tracks[0].steps[i].length = 200;
                  p.tracks[0].steps[i].velocity = static_cast<uint8_t> (90 + i);
              }
          },
          0.0,
          1.0,
          { { 0, 0, { 0x90, 36, 90 } },
            { 0, 240, { 0x80, 36, 0 } },
            { 0, 240, { 0x90, 36, 91 } },
            { 0, 480, { 0x80, 36, 0 } },
            { 0, 480, { 0x90, 36, 92 } },
            { 0, 960, { 0x80, 36, 0 } } } },
        { "a late step ends at the next step; two steps shifted onto one tick make one note, the later",
          [] (Pattern& p, StepSettings&)
          {
              Track& t = p.tracks[0];
              // The values are, in order, on, velocity, length, repeats, chance and shift,
              // followed by two fields that stay 0 in these cases. Here a shift of 30 % of 240
              // ticks gives the start at 72.
              t.steps[0] = Step{ 1, 80, 100, 1, 100, 30, 0, 0 }; // 72 ticks, would end at 312
              t.steps[1] = Step{ 1, 81, 50, 1, 100, 0, 0, 0 };   // 240
              // 480 + 120 = 600, and step 3 comes to 720 - 120 = 600. A note may not last zero
              // ticks, so the first of the two is dropped with its note-off and velocity 83
              // remains.
              t.steps[2] = Step{ 1, 82, 50, 1, 100, 50, 0, 0 };  // 600
              t.steps[3] = Step{ 1, 83, 50, 1, 100, -50, 0, 0 }; // 600 as well
          },
          0.0,
          1.0,
          { { 0, 72, { 0x90, 36, 80 } },
            { 0, 240, { 0x80, 36, 0 } },
            { 0, 240, { 0x90, 36, 81 } },
            { 0, 360, { 0x80, 36, 0 } },
            { 0, 600, { 0x90, 36, 83 } },
            { 0, 720, { 0x80, 36, 0 } } } },
        { "the same note on two tracks of one channel: a strike on either track ends it",
          [] (Pattern& p, StepSettings&)
          {
              p.tracks[0].steps[0] = Step{ 1, 90, 200, 1, 100, 0, 0, 0 }; // 0 until 480
              // This strike ends the note of track 0 at 240 instead of 480. The note-off goes into
              // the sequence of the track that began the note, which is why the expected list has
              // it on track 0.
              p.tracks[2].steps[1] = Step{ 1, 70, 200, 1, 100, 0, 0, 0 }; // 240 until 720
              p.tracks[2].steps[2] = Step{ 1, 71, 50, 1, 100, 0, 0, 0 };  // 480
              p.tracks[0].steps[2] = Step{ 1, 91, 50, 1, 100, 0, 0, 0 };  // 480 too: track 2 sounds
              p.tracks[1].steps[0] = Step{ 1, 60, 200, 1, 100, 0, 0, 0 }; // another note: its own end
              p.tracks[1].note = 37;
          },
          0.0,
          1.0,
          { { 0, 0, { 0x90, 36, 90 } },
            { 1, 0, { 0x90, 37, 60 } },
            { 0, 240, { 0x80, 36, 0 } },
            { 2, 240, { 0x90, 36, 70 } },
            { 1, 480, { 0x80, 37, 0 } },
            { 2, 480, { 0x80, 36, 0 } },
            { 2, 480, { 0x90, 36, 71 } },
            { 2, 600, { 0x80, 36, 0 } } } },
        { "strikes of one note within one tick: the last one scheduled sounds on, not the last in time",
          [] (Pattern& p, StepSettings& s)
          {
              // The swing adds 0.003 x 0.5 x 240 = 0.36 ticks, which moves the strike in time but
              // not to another tick.
              s.swing = 0.003f; // step 1 of 1/16 at 240.36 ticks
              p.tracks[0].steps[1] = Step{ 1, 90, 50, 1, 100, 0, 0, 0 };
              p.tracks[2].speed = 0;                                      // 1/4, not swung
              // It comes 0.36 ticks before the strike on track 0 but is scheduled after it, so it
              // is the one that sounds. By its own length it would last until 720; the strikes at
              // 480 end it there.
              p.tracks[2].steps[0] = Step{ 1, 70, 50, 1, 100, 25, 0, 0 }; // 240.0 ticks
              p.tracks[3].steps[2] = Step{ 1, 60, 50, 1, 100, 0, 0, 0 };  // 480
              p.tracks[4].steps[2] = Step{ 1, 50, 50, 1, 100, 0, 0, 0 };  // 480
          },
          0.0,
          1.0,
          { { 2, 240, { 0x90, 36, 70 } },
            { 2, 480, { 0x80, 36, 0 } },
            { 4, 480, { 0x90, 36, 50 } },
            { 4, 600, { 0x80, 36, 0 } } } },
        { "at the end of the last bar: the note-off is cut there and a strike that rounds to it is left out",
          [] (Pattern& p, StepSettings& s)
          {
              Track& t = p.tracks[0];
              t.speed = 5;                                       // 1/32, steps 254 and 255 in the window
              t.steps[14] = Step{ 1, 90, 200, 1, 100, 0, 0, 0 }; // 30480, would end at 30960
              // 30600 + 60 for the shift + 59.7 for the swing lies before beat 32, so the window
              // does emit this hit. Rounded to 30720 it falls on the end of the song, where no
              // note has room left.
              t.steps[15] = Step{ 1, 91, 50, 1, 100, 50, 0, 0 }; // 30719.7 with the swing
              s.swing = 0.995f;
          },
          31.0,
          32.0,
          { { 0, 30480, { 0x90, 36, 90 } }, { 0, 30720, { 0x80, 36, 0 } } } },
    };

    for (const Case& c : cases)
    {
        Pattern pattern;
        StepSettings settings;
        c.setUp (pattern, settings);
        Sequences sequences;
        renderPatternEvents (pattern, settings, c.from, c.to, { sequences, 960, 8 });

        std::vector<Event> events; // tracks merged in tick order, each track's order kept
        for (int t = 0; t < trackCount; ++t)
            for (const auto& e : eventsOf (sequences[static_cast<size_t> (t)]))
                events.emplace_back (t, e.ticks, e.bytes);
        // The sort has to be stable because it compares ticks only: a note-off and a note-on of
        // one track at the same tick keep their written order, and that order is part of what is
        // checked.
        std::stable_sort (events.begin(), events.end(),
                          [] (const Event& a, const Event& b) { return std::get<1> (a) < std::get<1> (b); });
        EXPECT_EQ (events, c.expected) << c.what;
    }
}

TEST (StepSchedulerOffline, NoteOffsAreCutAtTheEndOfTheLastBar)
{
    Pattern pattern;
    Track& track = pattern.tracks[0];
    track.speed = 0; // 1/4: step 15 falls on beats 15 and 31
    track.steps[15].on = 1;
    track.steps[15].length = 200;

    Sequences sequences;
    renderPatternEvents (pattern, {}, 0.0, 32.0, { sequences, 960, 8 });

    const auto events = eventsOf (sequences[0]);
    ASSERT_EQ (events.size(), 4u);
    // 200 % of a quarter step is two beats, so the note from beat 15 ends at 17. The one from beat
    // 31 would end at 33 and is cut at the song's end, 32 x 960 = 30720.
    EXPECT_EQ (events[1].ticks, 17.0 * 960);
    EXPECT_EQ (events[2].ticks, 31.0 * 960);
    EXPECT_EQ (events[3].ticks, 30720.0);
    EXPECT_EQ (events[3].bytes, (std::vector<uint8_t>{ 0x80, 36, 0 }));
}

// Both paths are brought to the same unit, samples from the start of the song, and then matched in
// two passes: each written note needs a live hit of its own, and each live hit left without a note
// needs a reason.
TEST (StepSchedulerSinks, LiveAndOfflineProduceTheSameNotes)
{
    const Pattern pattern = busyPattern();
    const StepSettings settings = busySettings (2);
    constexpr int blockSize = 512;
    const double beatsPerSample = 120.0 / (48000.0 * 60.0);

    // Live, block by block over 8 bars as the engine runs it; times in samples from the song start.
    using Note = std::tuple<int, int, int, int, double>; // track, note, velocity, channel, samples
    std::vector<Note> live;
    FakeEngine engine;
    double position = 0.0; // carried from block to block like the engine's, so windows join exactly
    for (int block = 0; position < 32.0; ++block)
    {
        const double end = std::min (position + blockSize * beatsPerSample, 32.0);
        engine.calls.clear();
        // The block start is the window start here, so adding the position in samples to the
        // offset gives the time from the start of the song.
        scheduleSteps (pattern, settings, position, end,
                       { engine, nothingRecorded, position, beatsPerSample, true });
        for (const NoteOnCall& c : engine.calls)
            live.emplace_back (c.track, c.note, c.velocity, c.channel,
                               position / beatsPerSample + c.sampleOffset);
        position = end;
    }

    Sequences sequences;
    renderPatternEvents (pattern, settings, 0.0, 32.0, { sequences, 960, 8 });
    std::vector<Note> offline;
    for (int t = 0; t < trackCount; ++t)
        for (const auto* holder : sequences[static_cast<size_t> (t)])
            if (const auto& m = holder->message; m.isNoteOn())
                offline.emplace_back (t, m.getNoteNumber(), m.getVelocity(), m.getChannel(),
                                      m.getTimeStamp() / 960.0 / beatsPerSample);

    // Every note written is a live hit at the tick nearest to it (live offsets are truncated to
    // whole samples). The live hits left over are strikes that the same note and channel struck
    // again within the tick, which the file cannot hold as notes of their own.
    constexpr double samplesPerTick = 25.0;
    const auto samples = [] (const Note& n) { return std::get<4> (n); };
    // Compares track, note, velocity and channel but not the time, because the two paths round
    // time differently. The search below checks the time with a tolerance.
    const auto sameHit = [] (const Note& a, const Note& b)
    {
        return std::get<0> (a) == std::get<0> (b) && std::get<1> (a) == std::get<1> (b) &&
               std::get<2> (a) == std::get<2> (b) && std::get<3> (a) == std::get<3> (b);
    };
    // One flag per live hit, set once a written note has claimed it. Without the flags two equal
    // notes close together could both match the same hit and hide a missing one.
    std::vector<bool> written (live.size());
    for (const Note& o : offline)
    {
        // A beat is 24000 samples or 960 ticks, so a tick is 25 samples. Rounding to a tick moves
        // a note by up to 12.5 samples and truncation a live hit by less than 1, which gives the
        // tolerance of 13.5.
        size_t i = 0;
        while (i < live.size() && (written[i] || !sameHit (live[i], o) ||
                                   std::abs (samples (live[i]) - samples (o)) > samplesPerTick / 2 + 1.0))
            ++i;
        // Has to stop the test on failure: with no match i equals live.size(), and the flag set
        // below would be out of range.
        ASSERT_LT (i, live.size()) << "note " << std::get<1> (o) << " of track " << std::get<0> (o) << " at "
                                   << samples (o);
        written[i] = true;
    }
    ASSERT_GT (offline.size(), 500u);

    size_t leftOut = 0;
    for (size_t i = 0; i < live.size(); ++i)
    {
        if (written[i])
            continue;
        ++leftOut;
        const Note& l = live[i];
        // Looks for another strike of the same note and channel; track and velocity do not matter,
        // as any such strike ends the note. Two strikes on one tick are at most 25 samples apart,
        // plus 1 for truncation. Comparing addresses keeps the hit from counting as its own
        // partner, which works because both references point into live.
        const bool struckAgain =
            std::any_of (live.begin(), live.end(),
                         [&] (const Note& other)
                         {
                             return &other != &l && std::get<1> (other) == std::get<1> (l) &&
                                    std::get<3> (other) == std::get<3> (l) &&
                                    std::abs (samples (other) - samples (l)) < samplesPerTick + 1.0;
                         });
        EXPECT_TRUE (struckAgain) << "note " << std::get<1> (l) << " of track " << std::get<0> (l) << " at "
                                  << samples (l);
    }
    // Keeps the explanation above an exception: fewer than one live hit in 50 may be left out, so
    // a renderer that dropped notes freely would not pass.
    EXPECT_LT (leftOut, live.size() / 50);
}
