/*
 * Runs pattern edits, scene handling and the session reset on a real processor and checks what
 * they change and what they leave alone. Several tests copy the prepared session, apply the
 * expected change to the copy, call the operation and compare the two byte for byte, so a stray
 * write to another track or scene fails too. Recalling a scene takes two stages: the edit sets
 * engine.pendingScene, and a later processed block copies the scene into the current pattern.
 * Tools with random results are checked by range, by statistics over many calls and by comparing
 * two calls.
 */
#include "core/StepwrightProcessor.h"

#include "tests/core/ProcessorBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

// The edit operations through a real processor. No audio thread runs in these tests, so they
// read and prepare the session directly.

namespace
{
// Compares raw memory, so a field added to a record later is covered without touching the tests;
// padding bytes, if the type has them, count as well.
template <typename Record>
bool sameBytes (const Record& a, const Record& b)
{
    return std::memcmp (&a, &b, sizeof (Record)) == 0;
}

// The expected state after newSession(), built without a processor so that the comparison does not
// depend on the code under test.
Session freshSession()
{
    Session session;
    session.resetSession();
    return session;
}

// GoogleTest constructs a new fixture for each test, so edits, stored scenes and transport state
// never carry over from one test to the next.
class EditOperations : public ::testing::Test
{
protected:
    // Both helpers return references into the live session, so a write through them changes what
    // the processor works on, and a Track& shows the result of a later edit.
    Session& session() { return *processor.session; }
    Track& track (int t) { return processor.session->current.tracks[t]; }

    StepwrightProcessor processor;
};
} // namespace

//==============================================================================================
// Euclid

TEST_F (EditOperations, EuclidWritesTheRhythmAndStoresClampedValues)
{
    // One call of applyEuclid with the expected result. Pulse i starts at i * length / pulses
    // rounded up, then moves by the rotation modulo the length: 16 steps with 5 pulses give 0, 4,
    // 7, 10, 13, and rotation 3 turns these into 3, 7, 10, 13, 0.
    struct Case
    {
        int length, pulses, rotation;
        // Must be in ascending order, because the test collects the steps by index; a step that
        // wraps round to 0 is therefore listed first.
        std::vector<int> onSteps;
        // Pulses are stored limited to 0..length and the rotation to 0..63, so the stored rotation
        // can exceed the length.
        int storedPulses, storedRotation;
    };
    const Case cases[] = {
        { 16, 4, 0, { 0, 4, 8, 12 }, 4, 0 },
        { 16, 3, 2, { 2, 8, 13 }, 3, 2 },
        { 12, 5, 0, { 0, 3, 5, 8, 10 }, 5, 0 },
        { 16, 5, 3, { 0, 3, 7, 10, 13 }, 5, 3 },
        { 8, 11, 0, { 0, 1, 2, 3, 4, 5, 6, 7 }, 8, 0 }, // pulses above the length fill it
        { 16, 0, 0, {}, 0, 0 },
        { 16, -2, 5, {}, 0, 5 },
        { 16, 4, -5, { 0, 4, 8, 12 }, 4, 0 },
        { 16, 1, 70, { 15 }, 1, 63 }, // rotation 63 wraps to step 15
        { 0, 4, 3, {}, 0, 3 },        // a stored length of 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message()
                      << "length " << c.length << " pulses " << c.pulses << " rotation " << c.rotation);
        Track& t = track (4);
        t.length = static_cast<uint8_t> (c.length);
        // All steps start switched on with unusual values in the other fields, so the test sees
        // both a step that was not switched off and a field that was overwritten.
        for (auto& step : t.steps)
            step = Step{ 1, 33, 77, 2, 40, -3, 5, 0 };

        processor.applyEuclid (4, c.pulses, c.rotation);

        std::vector<int> on;
        // Runs past the track length on purpose: with length 12, steps 12 and up must be off too,
        // or they would show up in the list.
        for (int e = 0; e < maxSteps; ++e)
        {
            if (t.steps[e].on != 0)
                on.push_back (e);
            // Forcing the flag to 1 in a copy takes it out of the comparison, leaving just the
            // fields Euclid must not touch.
            Step others = t.steps[e];
            others.on = 1;
            EXPECT_TRUE (sameBytes (others, Step{ 1, 33, 77, 2, 40, -3, 5, 0 }))
                << "only the on flags change";
        }
        EXPECT_EQ (on, c.onSteps);
        EXPECT_EQ (t.euclidPulses, c.storedPulses);
        EXPECT_EQ (t.euclidRotation, c.storedRotation);
        EXPECT_EQ (t.length, c.length);
    }
}

//==============================================================================================
// Clearing

TEST_F (EditOperations, ClearTrackResetsItsStepsAndKeepsItsSettingsAndOtherTracks)
{
    // Step 63 and the direction are changed before the copy is taken, so the expectation holds
    // direction 3 and the clear has a step at the far end to reset.
    Track& t = track (8);
    t.steps[63] = Step{ 1, 5, 6, 7, 8, 9, 10, 11 };
    t.direction = 3;
    Session expected = session();
    for (auto& step : expected.current.tracks[8].steps)
        step = Step{};

    processor.clearTrack (8);

    EXPECT_TRUE (sameBytes (session(), expected));
    // Spells out the default step as bytes. The expectation above uses Step{} itself, so it would
    // follow a changed default without failing.
    const uint8_t defaultStepBytes[] = { 0x00, 0x64, 0x32, 0x01, 0x64, 0x00, 0x00, 0x00 };
    EXPECT_EQ (std::memcmp (&t.steps[63], defaultStepBytes, sizeof (Step)), 0);
}

TEST_F (EditOperations, ClearAllStepsKeepsTrackSettingsAndScenes)
{
    // Gives the session a stored scene, which the byte comparison then shows to be untouched by
    // the clear.
    processor.storeScene (2);
    Session expected = session();
    for (auto& t : expected.current.tracks)
        for (auto& step : t.steps)
            step = Step{};

    processor.clearAllSteps();

    EXPECT_TRUE (sameBytes (session(), expected));
    EXPECT_EQ (track (6).length, 12);
    EXPECT_EQ (track (8).key, 1);
}

//==============================================================================================
// Humanize and new notes

namespace
{
// One edit tool: what it writes and what it may write.
struct EditTool
{
    const char* name;
    std::function<void (StepwrightProcessor&, int)> apply;
    // field reads the edited value for the range check; copyField moves it into the expected
    // session, so the random result itself does not count as a difference.
    std::function<int (const Step&)> field;
    std::function<void (Step&, const Step&)> copyField;
    int lowest, highest;
    int8_t outOfRange; // a value the tool never writes
};

const EditTool editTools[] = {
    { "humanize", [] (StepwrightProcessor& p, int t) { p.humanizeTrack (t); },
      [] (const Step& s) { return static_cast<int> (s.velocity); },
      [] (Step& to, const Step& from) { to.velocity = from.velocity; }, 74, 127, 1 },
    { "new notes", [] (StepwrightProcessor& p, int t) { p.writeNewNotes (t); },
      [] (const Step& s) { return static_cast<int> (s.pitch); },
      [] (Step& to, const Step& from) { to.pitch = from.pitch; }, -7, 7, 20 },
};
} // namespace

TEST_F (EditOperations, EditToolsTouchOnlyTheirFieldBelowTheTrackLength)
{
    // Length 0 must edit nothing, and 200 must stop at maxSteps instead of running past the step
    // array.
    for (const auto& tool : editTools)
        for (int length : { 12, 0, 64, 200 })
        {
            SCOPED_TRACE (testing::Message() << tool.name << ", length " << length);
            Track& t = track (5);
            t.length = static_cast<uint8_t> (length);
            for (auto& step : t.steps)
            {
                // Both fields get the out-of-range value, so a step the tool skips below the
                // length fails the range check, and a write to the other field fails the byte
                // comparison.
                step.velocity = static_cast<uint8_t> (tool.outOfRange);
                step.pitch = tool.outOfRange;
            }
            const Session before = session();

            tool.apply (processor, 5);

            const int edited = std::min (length, maxSteps);
            Session expected = before;
            for (int i = 0; i < edited; ++i)
            {
                const int value = tool.field (t.steps[i]);
                EXPECT_GE (value, tool.lowest) << "step " << i;
                EXPECT_LE (value, tool.highest) << "step " << i;
                tool.copyField (expected.current.tracks[5].steps[i], t.steps[i]);
            }
            EXPECT_TRUE (sameBytes (session(), expected)) << "nothing else changes";
        }
}

TEST_F (EditOperations, EditToolsGiveNewValuesOnEveryCallWithinOneMillisecond)
{
    for (const auto& tool : editTools)
    {
        SCOPED_TRACE (tool.name);
        track (2).length = 64;
        Pattern first, second;
        bool sameMillisecond = false;
        // A generator seeded from the millisecond clock on each call would write the same values
        // twice within one millisecond. The loop repeats until both calls fall between two equal
        // clock readings, since a tick in between would hide that.
        for (int attempt = 0; attempt < 1000 && !sameMillisecond; ++attempt)
        {
            const auto ms = juce::Time::getMillisecondCounter();
            tool.apply (processor, 2);
            first = processor.getPatternSnapshot();
            tool.apply (processor, 2);
            second = processor.getPatternSnapshot();
            sameMillisecond = juce::Time::getMillisecondCounter() == ms;
        }
        ASSERT_TRUE (sameMillisecond);
        EXPECT_FALSE (sameBytes (first, second));
    }
}

TEST_F (EditOperations, HumanizeAccentsEveryFourthStep)
{
    track (0).length = 64;
    // 200 calls over 64 steps give 9600 plain and 3200 accented values, enough for each possible
    // velocity to turn up if the draws are even, so the exact ends and set sizes can be tested.
    std::set<int> plain, accented;
    for (int call = 0; call < 200; ++call)
    {
        processor.humanizeTrack (0);
        for (int i = 0; i < maxSteps; ++i)
            (i % 4 == 0 ? accented : plain).insert (track (0).steps[i].velocity);
    }
    // 96 +/- 22 on plain steps; 14 higher, at most 127, on steps 0, 4, 8, ...
    EXPECT_EQ (*plain.begin(), 74);
    EXPECT_EQ (*plain.rbegin(), 118);
    // 74..118 is 45 values. Accented steps would reach 88..132, but the cap at 127 leaves 88..127,
    // which is 40.
    EXPECT_EQ (plain.size(), 45u);
    EXPECT_EQ (*accented.begin(), 88);
    EXPECT_EQ (*accented.rbegin(), 127);
    EXPECT_EQ (accented.size(), 40u);
}

TEST_F (EditOperations, NewNotesLeaveAboutAThirdOfThePitchesAtZero)
{
    track (9).length = 64;
    // One counter per pitch, offset by 7: pitch -7 is counted in slot 0, pitch 0 in slot 7 and
    // pitch 7 in slot 14.
    std::vector<int> counts (15);
    const int calls = 1000;
    for (int call = 0; call < calls; ++call)
    {
        processor.writeNewNotes (9);
        for (const auto& step : track (9).steps)
            ++counts[(size_t)(step.pitch + 7)];
    }
    // 35 % are set to 0; the other 65 % draw -7..7 evenly, which lands on 0 once in 15.
    const double zeros = counts[7] / double (calls * maxSteps);
    // The expected share is 0.35 + 0.0433, about 0.393, taken over 64000 steps; the tolerance
    // leaves room for random variation.
    EXPECT_NEAR (zeros, 0.35 + 0.65 / 15.0, 0.02);
    for (int pitch = -7; pitch <= 7; ++pitch)
    {
        if (pitch != 0)
        {
            EXPECT_NEAR (counts[(size_t)(pitch + 7)] / double (calls * maxSteps), 0.65 / 15.0, 0.01) << pitch;
        }
    }
}

//==============================================================================================
// Scenes

TEST_F (EditOperations, StoreSceneCopiesTheCurrentPatternAndOverwrites)
{
    processor.storeScene (3);
    EXPECT_TRUE (sameBytes (session().scenes[3], session().current));
    EXPECT_EQ (session().sceneStored[3], 1);
    EXPECT_EQ (processor.engine.activeScene.load(), 3);

    // Changes the current pattern so that the second store has something new to write over the old
    // scene.
    processor.clearTrack (0);
    processor.storeScene (3);
    EXPECT_TRUE (sameBytes (session().scenes[3], session().current));
    EXPECT_EQ (session().scenes[3].tracks[0].steps[0].on, 0);
}

TEST_F (EditOperations, RecallWhileStoppedSwitchesInTheNextBlock)
{
    processor.storeScene (1);
    const Pattern scene = session().current;
    processor.clearAllSteps();
    // Makes slot 2 active and the current pattern silent, so the switch back to scene 1 shows in
    // both activeScene and the steps.
    processor.storeScene (2);

    processor.recallScene (1);
    EXPECT_EQ (processor.engine.pendingScene.load(), 1);
    EXPECT_EQ (processor.engine.activeScene.load(), 2);
    EXPECT_EQ (track (0).steps[0].on, 0) << "the engine switches, not the edit";

    processBlocks (processor, 1, 256);
    EXPECT_TRUE (sameBytes (session().current, scene));
    EXPECT_EQ (processor.engine.activeScene.load(), 1);
    EXPECT_EQ (processor.engine.pendingScene.load(), -1);
}

TEST_F (EditOperations, RecallWhilePlayingSwitchesOnTheNextBar)
{
    processor.clearAllSteps();
    processor.storeScene (5); // silent scene
    // Storing scene 5 copied the silent pattern, so filling the current one afterwards leaves the
    // scene silent and makes the two easy to tell apart by their notes.
    writeStarterPattern (session().current);
    processor.setParameterValue ("tempo", 120.0f);
    processor.setParameterValue ("sounds", 0.0f);
    processor.prepareToPlay (48000.0, 480);
    processor.engine.running = true;

    // 480 samples at 120 BPM and 48 kHz are 0.02 beats: 50 blocks a beat, beat 4 at sample 96000.
    constexpr int blockSize = 480;
    processBlocks (processor, 50, blockSize);
    processor.recallScene (5);
    // The recall comes at beat 1, and 195 blocks end at sample 93600, beat 3.9. Until then the
    // recall stays pending and the old pattern keeps sounding.
    const auto beforeBar = processBlocks (processor, 145, blockSize, 50 * blockSize); // up to beat 3.9
    EXPECT_EQ (processor.engine.pendingScene.load(), 5);
    EXPECT_EQ (track (0).steps[0].on, 1);
    EXPECT_TRUE (std::any_of (beforeBar.begin(), beforeBar.end(),
                              [] (const TimedMidi& e) { return e.message.isNoteOn(); }));

    const auto acrossBar = processBlocks (processor, 15, blockSize, 195 * blockSize); // to beat 4.2
    EXPECT_EQ (processor.engine.pendingScene.load(), -1);
    EXPECT_EQ (processor.engine.activeScene.load(), 5);
    EXPECT_TRUE (sameBytes (session().current, session().scenes[5]));
    // Only note-ons from sample 96000 count, because this run starts at 93600 and the old pattern
    // may still play before the bar.
    EXPECT_TRUE (std::none_of (acrossBar.begin(), acrossBar.end(),
                               [] (const TimedMidi& e) { return e.message.isNoteOn() && e.sample >= 96000; }))
        << "the kick on beat 4 belongs to the recalled, silent scene";
}

TEST_F (EditOperations, RecallOfAnEmptySlotDoesNothing)
{
    processor.recallScene (6);
    EXPECT_EQ (processor.engine.pendingScene.load(), -1);
}

TEST_F (EditOperations, ClearSceneEmptiesTheSlotButKeepsItsBytes)
{
    // Slot 7 is stored last and so is the active one; clearing slot 4 first shows that activeScene
    // is reset only when its own slot is cleared.
    processor.storeScene (4);
    processor.storeScene (7);
    const Pattern stored = session().scenes[4];

    processor.clearScene (4);
    EXPECT_EQ (session().sceneStored[4], 0);
    EXPECT_EQ (processor.engine.activeScene.load(), 7) << "another slot stays active";

    processor.clearScene (7);
    EXPECT_EQ (processor.engine.activeScene.load(), -1);

    // The recall is refused because of the sceneStored flag alone, as the old pattern is still in
    // the slot.
    processor.recallScene (4);
    EXPECT_EQ (processor.engine.pendingScene.load(), -1);
    EXPECT_TRUE (sameBytes (session().scenes[4], stored));
}

//==============================================================================================
// New session

TEST_F (EditOperations, NewSessionResetsTheSessionAndItsAtomicsOnly)
{
    processor.storeScene (0);
    processor.clearAllSteps();
    // Leaves a recall pending, since no block runs to carry it out; slot 0 has to be stored first
    // or the request would be ignored.
    processor.recallScene (0);
    session().customScaleMask = 0x0123;
    session().reserved[2] = 9;
    processor.engine.keysTranspose = 5;
    processor.soloMask = 3;
    processor.engine.running = true;
    processor.engine.recordArmed = true;
    processor.setParameterValue ("tempo", 100.0f);
    // Read after the setup, so that only the step made by newSession() is counted.
    const int version = processor.sessionVersion.load();

    processor.newSession();

    EXPECT_TRUE (sameBytes (session(), freshSession()));
    EXPECT_TRUE (sameBytes (processor.getPatternSnapshot(), freshSession().current));
    EXPECT_EQ (processor.engine.activeScene.load(), -1);
    EXPECT_EQ (processor.engine.pendingScene.load(), -1) << "the pending recall is cancelled";
    EXPECT_EQ (processor.engine.keysTranspose.load(), 0);
    EXPECT_EQ (processor.soloMask.load(), 0);
    EXPECT_EQ (processor.sessionVersion.load(), version + 1);

    // Transport, record arming and parameters are not part of the reset and keep the values set
    // above.
    EXPECT_TRUE (processor.engine.running.load());
    EXPECT_TRUE (processor.engine.recordArmed.load());
    EXPECT_FLOAT_EQ (processor.getParameterValue ("tempo"), 100.0f);
}

//==============================================================================================
// Sound list

TEST_F (EditOperations, OnlySamplerAndAudioInputSoundsAreNotSelectable)
{
    // Sounds 0..45 can be selected; those from 46 up to the end of the table cannot.
    for (int i = 0; i < soundCount; ++i)
        EXPECT_EQ (StepwrightProcessor::isSoundSelectable (i), i < 46) << i;

    EXPECT_TRUE (StepwrightProcessor::isSoundSelectable (-3)) << "clamped to sound 0";
    EXPECT_FALSE (StepwrightProcessor::isSoundSelectable (50)) << "clamped to sound 49";
}
