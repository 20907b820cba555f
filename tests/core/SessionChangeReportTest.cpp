#include "core/StepwrightProcessor.h"
#include "support/HostReportWatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

// The host learns that the saved state changed whenever the Session changes in a way the host did
// not make itself: the edit operations, and the steps and scenes the audio thread writes. Real
// processor, real MidiBuffer blocks; the report is taken as the processor's timer takes it.

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr int blockSize = 480;
constexpr int keysPlayTracks = 2;
constexpr int firstSceneNote = 24;

class SessionChangeReport : public ::testing::Test
{
protected:
    SessionChangeReport() { processor.prepareToPlay (48000.0, blockSize); }

    // What the processor's timer does on its next tick; returns the reports it gave since the last call.
    int reportsNow()
    {
        processor.sessionChangeReporter.reportPendingChanges();
        const int fresh = watch.stateReports() - seen;
        seen = watch.stateReports();
        return fresh;
    }

    // One block with these note-ons (note, velocity) at sample 0.
    void processBlock (std::initializer_list<std::pair<int, int>> noteOns = {})
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        for (const auto& [note, velocity] : noteOns)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8)velocity), 0);
        processor.processBlock (audio, midi);
    }

    StepwrightProcessor processor;
    HostReportWatch watch{ processor };
    int seen = 0;
};

struct Operation
{
    std::string name;
    std::function<void (StepwrightProcessor&)> prepare; // leaves the state the operation starts from
    std::function<void (StepwrightProcessor&)> run;
    bool changes; // whether the operation changes the saved state from there
};

std::vector<Operation> editOperations()
{
    const auto nothing = [] (StepwrightProcessor&) {};
    return {
        { "clear all", nothing, [] (StepwrightProcessor& p) { p.clearAllSteps(); }, true },
        { "clear all, already clear", [] (StepwrightProcessor& p) { p.clearAllSteps(); },
          [] (StepwrightProcessor& p) { p.clearAllSteps(); }, false },
        { "clear track", nothing, [] (StepwrightProcessor& p) { p.clearTrack (0); }, true },
        { "clear an empty track", [] (StepwrightProcessor& p) { p.clearTrack (3); },
          [] (StepwrightProcessor& p) { p.clearTrack (3); }, false },
        { "humanize", nothing, [] (StepwrightProcessor& p) { p.humanizeTrack (0); }, true },
        { "new notes", nothing, [] (StepwrightProcessor& p) { p.writeNewNotes (0); }, true },
        { "euclid", nothing, [] (StepwrightProcessor& p) { p.applyEuclid (0, 5, 2); }, true },
        { "the same euclid again", [] (StepwrightProcessor& p) { p.applyEuclid (0, 5, 2); },
          [] (StepwrightProcessor& p) { p.applyEuclid (0, 5, 2); }, false },
        { "store a scene", nothing, [] (StepwrightProcessor& p) { p.storeScene (2); }, true },
        { "store the same scene again", [] (StepwrightProcessor& p) { p.storeScene (2); },
          [] (StepwrightProcessor& p) { p.storeScene (2); }, false },
        { "empty a stored scene", [] (StepwrightProcessor& p) { p.storeScene (2); },
          [] (StepwrightProcessor& p) { p.clearScene (2); }, true },
        { "empty an empty scene", nothing, [] (StepwrightProcessor& p) { p.clearScene (5); }, false },
        // Recalling only queues the scene; its switch is the engine's change (below).
        { "recall a scene", [] (StepwrightProcessor& p) { p.storeScene (2); },
          [] (StepwrightProcessor& p) { p.recallScene (2); }, false },
        { "new session after an edit", [] (StepwrightProcessor& p) { p.clearTrack (0); },
          [] (StepwrightProcessor& p) { p.newSession(); }, true },
        { "new session with only a solo", [] (StepwrightProcessor& p) { p.soloMask = 4; },
          [] (StepwrightProcessor& p) { p.newSession(); }, true },
        { "new session on a new session", nothing, [] (StepwrightProcessor& p) { p.newSession(); }, false },
    };
}

TEST_F (SessionChangeReport, EachEditOperationThatChangesTheStateIsReportedOnce)
{
    for (const auto& operation : editOperations())
    {
        StepwrightProcessor p;
        HostReportWatch w (p);
        operation.prepare (p);
        p.sessionChangeReporter.reportPendingChanges();
        const int before = w.stateReports();

        operation.run (p);
        p.sessionChangeReporter.reportPendingChanges();
        EXPECT_EQ (w.stateReports() - before, operation.changes ? 1 : 0) << operation.name;

        // Reported once: later ticks with nothing new say nothing.
        p.sessionChangeReporter.reportPendingChanges();
        EXPECT_EQ (w.stateReports() - before, operation.changes ? 1 : 0) << operation.name;
    }
}

TEST_F (SessionChangeReport, NothingIsReportedWhileThePatternOnlyPlays)
{
    processor.engine.running = true;
    for (int block = 0; block < 400; ++block) // about 4 seconds: every track plays
        processBlock();
    EXPECT_GT (processor.engine.triggerCount[0].load(), 0);
    EXPECT_EQ (reportsNow(), 0);
}

TEST_F (SessionChangeReport, AStoredSceneSwitchedInByAMidiNoteIsReported)
{
    processor.storeScene (3);
    processor.clearAllSteps(); // the current pattern now differs from the scene
    processor.engine.activeScene = -1;
    reportsNow();

    processBlock ({ { firstSceneNote + 5, 100 } }); // an empty slot: nothing happens
    EXPECT_EQ (reportsNow(), 0);

    processBlock ({ { firstSceneNote + 3, 100 } }); // stopped: it switches in this block
    EXPECT_EQ (processor.engine.activeScene.load(), 3);
    EXPECT_EQ (watch.stateReports() - seen, 0) << "the audio thread reported by itself";
    EXPECT_EQ (reportsNow(), 1);

    // The same scene again changes nothing.
    processBlock ({ { firstSceneNote + 3, 100 } });
    EXPECT_EQ (reportsNow(), 0);
}

TEST_F (SessionChangeReport, AStepRecordedFromMidiKeysIsReported)
{
    processor.setParameterValue (ParameterIds::midi, (float)keysPlayTracks);
    processor.clearAllSteps();
    processor.engine.running = true;
    processBlock();
    reportsNow();

    processBlock ({ { 36, 90 } }); // played, not armed: nothing is written
    EXPECT_EQ (reportsNow(), 0);

    processor.engine.recordArmed = true;
    processBlock ({ { 36, 90 } });
    EXPECT_EQ (reportsNow(), 1);
    int stepsOn = 0;
    for (const auto& step : processor.session->current.tracks[0].steps)
        stepsOn += step.on;
    EXPECT_EQ (stepsOn, 1);
}

TEST_F (SessionChangeReport, AStateTheHostLoadsIsNotReportedBack)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    processor.clearTrack (0); // pending, not reported yet
    processor.setStateInformation (saved.getData(), (int)saved.getSize());
    EXPECT_EQ (reportsNow(), 0);

    processor.clearTrack (0); // an edit after the load is the user's again
    EXPECT_EQ (reportsNow(), 1);

    // A block that is refused keeps a pending report.
    processor.clearTrack (2);
    const char junk[] = "not a state block at all";
    processor.setStateInformation (junk, (int)sizeof (junk));
    EXPECT_EQ (reportsNow(), 1);
}

TEST_F (SessionChangeReport, TheProcessorsOwnTimerReportsOnTheMessageThread)
{
    processor.engine.running = true;
    processor.storeScene (1);
    processor.clearAllSteps();
    processor.sessionChangeReporter.forgetPendingChanges();

    // From another thread, as a host's audio thread: a scene note switches the scene in.
    std::thread audio ([this] { processBlock ({ { firstSceneNote + 1, 100 } }); });
    audio.join();

    // Bounded, not timed: the timer needs the message loop.
    for (int wait = 0; wait < 2000 && watch.stateReports() == 0; ++wait)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    EXPECT_EQ (watch.stateReports(), 1);
    EXPECT_TRUE (watch.allOnMessageThread());
}
} // namespace
