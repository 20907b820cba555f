/*
 * Checks what the editor's controls do to the processor and what they show afterwards. A test
 * presses, drags or wheels a control, or calls a menu callback with an item id, then reads the
 * result from parameters, engine atomics, a copy of the session or the status text. Lit states,
 * labels and value texts mostly follow at the next tick(), which stands for the editor's refresh,
 * so the order of action, tick and check matters. Where the engine itself has to react, such as
 * starting to play or taking up a queued scene, audio blocks are processed by hand first.
 */
#include "ActionsTestSupport.h"

#include "core/Parameters.h"
#include "editor/Palette.h"
#include "sounds/SoundDef.h"

#include <cstring>

namespace
{
using namespace actionstest;

//==============================================================================================
// Transport, record arming, sync, tempo, transpose

class TransportActions : public ActionsFixture
{
};

TEST_F (TransportActions, RecordArmingSwitchesMidiKeysToPlayTracksInOneGesture)
{
    processor->setParameterValue (ParameterIds::midi, 1.0f); // "Keys transpose"
    // Created after the mode is set, so that this preparation isn't counted as a gesture.
    ParameterWatch watch (*processor);

    click (tog (record));
    EXPECT_TRUE (processor->engine.recordArmed.load());
    EXPECT_EQ (processor->getParameterValue (ParameterIds::midi), 2.0f);
    EXPECT_EQ (watch.gestures (ParameterIds::midi), 1);
    EXPECT_EQ (root->view.status, "Record on: play your keys or pads while it runs");
    tick();
    EXPECT_TRUE (tog (record).on);
    EXPECT_TRUE (tog (record).redWhenOn);

    click (tog (record));
    EXPECT_FALSE (processor->engine.recordArmed.load());
    EXPECT_EQ (processor->getParameterValue (ParameterIds::midi), 2.0f); // switching off keeps the mode
    // The count runs on from the first click: still 1 means that switching off wrote nothing to
    // this parameter.
    EXPECT_EQ (watch.gestures (ParameterIds::midi), 1);
    EXPECT_EQ (root->view.status, "Record off");
    tick();
    EXPECT_FALSE (tog (record).on);
    EXPECT_EQ (watch.writesUnderSessionLock(), 0);
}

TEST_F (TransportActions, RecordArmingInPlayTracksModeWritesNoParameter)
{
    processor->setParameterValue (ParameterIds::midi, 2.0f);
    ParameterWatch watch (*processor);
    click (tog (record));
    EXPECT_TRUE (processor->engine.recordArmed.load());
    // The mode is 2 already, so arming has to skip the write altogether rather than write the same
    // value again.
    EXPECT_EQ (watch.totalChanges(), 0);
    EXPECT_EQ (watch.gestures (ParameterIds::midi), 0);
}

TEST_F (TransportActions, SyncAndSoundsToggleTheirSwitchesOneGestureEach)
{
    ParameterWatch watch (*processor);
    for (auto [position, id] : { std::pair{ (int)syncToggle, ParameterIds::sync },
                                 std::pair{ (int)soundsToggle, ParameterIds::sounds } })
    {
        SCOPED_TRACE (id);
        ASSERT_EQ (processor->getParameterValue (id), 1.0f);
        tick();
        EXPECT_TRUE (tog (position).on);
        click (tog (position));
        EXPECT_EQ (processor->getParameterValue (id), 0.0f);
        tick();
        EXPECT_FALSE (tog (position).on);
        click (tog (position));
        EXPECT_EQ (processor->getParameterValue (id), 1.0f);
        // Off and on again make two gestures. They are counted per parameter, so the pass for the
        // other switch doesn't add to them.
        EXPECT_EQ (watch.gestures (id), 2);
    }
}

TEST_F (TransportActions, PlayFlipsTheRunSwitchAndLightsWhileTheEngineplays)
{
    // With SYNC on, the engine would take its playing state from a host instead of from its own
    // run switch.
    processor->setParameterValue (ParameterIds::sync, 0.0f);
    click (tog (play));
    EXPECT_TRUE (processor->engine.running.load());
    tick();
    EXPECT_FALSE (tog (play).on) << "lit only once the engine has played a block";

    juce::AudioBuffer<float> audio (2, blockSize);
    processOneBlock (audio);
    tick();
    EXPECT_TRUE (tog (play).on);

    click (tog (play));
    EXPECT_FALSE (processor->engine.running.load());
    // Going dark needs a block too: the button shows what the engine is doing, not what was asked
    // of it.
    processOneBlock (audio);
    tick();
    EXPECT_FALSE (tog (play).on);
}

// A host that plays at 98.5 BPM (or stands still).
class HostPlayHead : public juce::AudioPlayHead
{
public:
    // Position and sample time are fixed, so each block is told the same place; only the tempo and
    // the playing flag vary, and tests change those between blocks.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        info.setPpqPosition (1.0);
        info.setTimeInSamples (48000);
        return info;
    }
    bool playing = true;
    double bpm = 98.5;
};

TEST_F (TransportActions, TempoShowsTheEnginesTempoOnlyWhileSyncedAndPlaying)
{
    HostPlayHead host;
    processor->setPlayHead (&host);
    juce::AudioBuffer<float> audio (2, blockSize);

    processOneBlock (audio); // SYNC is on by default
    ASSERT_TRUE (processor->engine.playing.load());
    tick();
    EXPECT_EQ (val (tempo).text, "98.5");

    // No block is processed between this click and the check, so the display has to react to the
    // switch itself and not wait for the engine.
    click (tog (syncToggle));
    tick();
    EXPECT_EQ (val (tempo).text, "124.0") << "SYNC off: the parameter";

    click (tog (syncToggle));
    host.playing = false;
    processOneBlock (audio);
    tick();
    EXPECT_EQ (val (tempo).text, "124.0") << "host stopped: the parameter";
    // The host's 98.5 was only ever displayed; it must not leak into the parameter.
    EXPECT_EQ (processor->getParameterValue (ParameterIds::tempo), 124.0f);
    // The processor keeps a plain pointer to the play head, so it is taken back before the local
    // object goes out of scope.
    processor->setPlayHead (nullptr);
}

TEST_F (TransportActions, AHostTempoBeyondTheRangeIsShownAsItIsAndAWheelStepClampsIt)
{
    HostPlayHead host;
    host.bpm = 300.0;
    processor->setPlayHead (&host);
    juce::AudioBuffer<float> audio (2, blockSize);
    processOneBlock (audio);
    tick();
    EXPECT_EQ (val (tempo).text, "300.0");

    wheel (val (tempo), 1.0f);
    // Landing on 240, the top of the range, shows that the step starts from the 300 on display and
    // not from the parameter's own 124.
    EXPECT_EQ (processor->getParameterValue (ParameterIds::tempo), 240.0f);
    processor->setPlayHead (nullptr);
}

TEST_F (TransportActions, TempoWritesTheDraggedValueUnroundedAndShowsOneDecimal)
{
    // 200 / 150 BPM per pixel: 3 pixels up from 124 is 128.
    drag (val (tempo), -3.0f);
    EXPECT_FLOAT_EQ (processor->getParameterValue (ParameterIds::tempo), 128.0f);
    // With shift 200 / 600 per pixel: one pixel down is 127.666..., kept to the parameter's 0.1 steps.
    drag (val (tempo), 1.0f, juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    // This drag goes on from the 128 left by the first one. The comparison has a tolerance because
    // steps of 0.1 have no exact float form.
    EXPECT_NEAR (processor->getParameterValue (ParameterIds::tempo), 127.7f, 1e-4f);
    tick();
    EXPECT_EQ (val (tempo).text, "127.7");
}

TEST_F (TransportActions, TransposeShowsTheLiveOffsetAndATouchKeepsExactlyTheTotal)
{
    processor->engine.keysTranspose.store (5);
    processor->setParameterValue (ParameterIds::transpose, 2.0f);
    tick();
    // The text is the sum of both sources: 5 from the keys plus 2 from the parameter.
    EXPECT_EQ (val (transpose).text, "+7");

    wheel (val (transpose), 0.2f);
    // The touch moves the whole total into the parameter, 7 plus one step making 8, and clears the
    // live offset. Were the 5 kept, the sum would jump to 13.
    EXPECT_EQ (processor->engine.keysTranspose.load(), 0);
    EXPECT_EQ (processor->getParameterValue (ParameterIds::transpose), 8.0f);
    tick();
    EXPECT_EQ (val (transpose).text, "+8");

    drag (val (transpose), 200.0f); // far down: clamped to -24
    EXPECT_EQ (processor->getParameterValue (ParameterIds::transpose), -24.0f);
    tick();
    EXPECT_EQ (val (transpose).text, "-24");
    // The event's click count of 2 marks a double click, which puts the value back to 0.
    val (transpose).mouseDoubleClick (editortest::mouseEvent (val (transpose), { 5.0f, 5.0f }, {}, 2));
    tick();
    EXPECT_EQ (val (transpose).text, "0");
}

TEST_F (TransportActions, ValueTextsFollowTheirFormats)
{
    struct Case
    {
        int position;
        const char* parameterId;
        float value;
        const char* shown;
    };
    // Covers the percent sign, a bare whole number, tempo's single decimal even for a whole value,
    // and the sign on transpose.
    const Case cases[] = {
        { swing, ParameterIds::swing, 37.0f, "37%" },    { swing, ParameterIds::swing, 0.0f, "0%" },
        { 13, ParameterIds::volume, 55.0f, "55" },       { tempo, ParameterIds::tempo, 124.7f, "124.7" },
        { tempo, ParameterIds::tempo, 240.0f, "240.0" }, { transpose, ParameterIds::transpose, -3.0f, "-3" },
    };
    for (const auto& c : cases)
    {
        processor->setParameterValue (c.parameterId, c.value);
        tick();
        EXPECT_EQ (val (c.position).text, c.shown) << c.parameterId << " " << c.value;
    }
}

//==============================================================================================
// Scenes

class SceneActions : public ActionsFixture
{
protected:
    stwui::Tog& scene (int index) { return tog (firstScene + index); }

    // Samples the button's lit state over time until it has been seen both lit and dark.
    bool blinks (int index)
    {
        // There is no tick() in this loop on purpose: isOn() has to alternate by itself as time
        // passes. It gives up after 500 samples 10 ms apart, about five seconds, and then returns
        // false.
        bool seenLit = false, seenDark = false;
        for (int i = 0; i < 500 && !(seenLit && seenDark); ++i)
        {
            (scene (index).isOn() ? seenLit : seenDark) = true;
            juce::Thread::sleep (10);
        }
        return seenLit && seenDark;
    }

    // Plays until the engine takes the queued scene switch up (at the next bar).
    void playUntilTheSwitch()
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        // A pendingScene of -1 means that nothing is queued. The cap of 1000 blocks keeps a switch
        // that never comes from hanging the test.
        for (int block = 0; block < 1000 && processor->engine.pendingScene.load() >= 0; ++block)
            processOneBlock (audio);
        // In a helper a failed ASSERT leaves only the helper; the calling test carries on with the
        // failure recorded.
        ASSERT_EQ (processor->engine.pendingScene.load(), -1);
    }

    void playSomeBlocks (int blocks)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        for (int block = 0; block < blocks; ++block)
            processOneBlock (audio);
    }
};

TEST_F (SceneActions, StoringOnAnEmptySceneLightsAtOnceAndRelabels)
{
    tick();
    EXPECT_EQ (scene (2).label, "3");
    EXPECT_FALSE (scene (2).on);

    // Pressing an empty scene stores the current pattern there and makes it active at once, with
    // no wait for a bar.
    click (scene (2));
    const auto session = sessionCopy();
    EXPECT_EQ (session.sceneStored[2], 1);
    EXPECT_TRUE (patternsEqual (session.scenes[2], session.current));
    EXPECT_EQ (processor->engine.activeScene.load(), 2);
    EXPECT_EQ (root->view.status, "Stored scene 3");
    tick();
    EXPECT_TRUE (scene (2).on);
    // Only the active scene gets the long label. Indices start at 0 and labels at 1, so scene 2
    // reads 3.
    EXPECT_EQ (scene (2).label, "SCENE 3");
    for (int other : { 0, 1, 3, 7 })
        EXPECT_EQ (scene (other).label, juce::String (other + 1));
}

TEST_F (SceneActions, AStoredSceneQueuesBlinksUntilTheBarThenStaysLit)
{
    // This first press stores, because the scene is empty. Only a later press on the then stored
    // scene queues a switch, so both scenes are filled before the transport starts.
    click (scene (0)); // the starter pattern
    click (tog (clearAll));
    click (scene (1)); // the cleared pattern, now the active scene
    const auto starter = sessionCopy().scenes[0];

    startInternalTransport();
    playSomeBlocks (20); // inside the first bar
    click (scene (0));
    EXPECT_EQ (processor->engine.pendingScene.load(), 0);
    EXPECT_EQ (root->view.status, "Scene 1");
    // No audio is processed while blinks() samples, so the queued switch can't be taken up in the
    // meantime.
    EXPECT_TRUE (blinks (0));
    EXPECT_TRUE (scene (1).isOn()) << "the active scene stays lit meanwhile";

    playUntilTheSwitch();
    EXPECT_EQ (processor->engine.activeScene.load(), 0);
    // Samples for about 400 ms, so a light that still blinked would be likely to be caught dark.
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_TRUE (scene (0).isOn());
        juce::Thread::sleep (20);
    }
    tick();
    EXPECT_TRUE (scene (0).on);
    EXPECT_FALSE (scene (1).on);
    EXPECT_TRUE (patternsEqual (root->view.snapshot, starter)) << "the tick shows the scene";
}

TEST_F (SceneActions, PressingTheActiveSceneQueuesItAgain)
{
    click (scene (4));
    // Clears the current pattern only; the copy stored in scene 4 keeps its steps, which is what
    // makes the reload visible.
    click (tog (clearAll));
    startInternalTransport();
    playSomeBlocks (10);
    click (scene (4));
    EXPECT_EQ (processor->engine.pendingScene.load(), 4);
    playUntilTheSwitch();
    // The stored copy replaced the cleared pattern once more.
    const auto session = sessionCopy();
    EXPECT_TRUE (patternsEqual (session.current, session.scenes[4]));
    // Equality alone would also hold if both patterns were empty, so this checks that a step of
    // the starter pattern is really back.
    EXPECT_EQ (session.current.tracks[0].steps[0].on, 1);
}

TEST_F (SceneActions, TheMenuOffersEmptyingOnlyForAStoredScene)
{
    // Flattens a menu into id, text, enabled and ticked, so that a whole menu can be compared in
    // one expectation.
    auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<std::tuple<int, juce::String, bool, bool>> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.emplace_back (it.getItem().itemID, it.getItem().text, it.getItem().isEnabled,
                                it.getItem().isTicked);
        return items;
    };
    using Items = std::vector<std::tuple<int, juce::String, bool, bool>>;
    // Emptying is listed but disabled while there is nothing to empty. Ids 1 and 2 are the numbers
    // that the onSceneMenu() callback acts on.
    EXPECT_EQ (
        itemsOf (stwui::makeSceneMenu (*root, 6)),
        (Items{ { 1, "Store the pattern here", true, false }, { 2, "Empty this scene", false, false } }));
    click (scene (6));
    EXPECT_EQ (
        itemsOf (stwui::makeSceneMenu (*root, 6)),
        (Items{ { 1, "Store the pattern here", true, false }, { 2, "Empty this scene", true, false } }));
}

TEST_F (SceneActions, TheMenuStoresAndEmpties)
{
    // onSceneMenu() returns the callback that takes the menu's result, so the test can pass the
    // chosen id without showing a menu: 1 stores, 2 empties and 0 is a dismissal.
    stwui::onSceneMenu (*root, 3) (1);
    EXPECT_EQ (sessionCopy().sceneStored[3], 1);
    EXPECT_EQ (processor->engine.activeScene.load(), 3);
    EXPECT_EQ (root->view.status, "Stored scene 4");

    // Wiped so that the empty status checked further down shows that neither the dismissal nor the
    // emptying wrote a message.
    root->view.status = {};
    stwui::onSceneMenu (*root, 3) (0); // dismissed
    EXPECT_EQ (sessionCopy().sceneStored[3], 1);

    // Emptying the active scene darkens it and gives back the bare number.
    stwui::onSceneMenu (*root, 3) (2);
    EXPECT_EQ (sessionCopy().sceneStored[3], 0);
    // -1 stands for no active scene.
    EXPECT_EQ (processor->engine.activeScene.load(), -1);
    EXPECT_TRUE (root->view.status.isEmpty());
    tick();
    EXPECT_FALSE (scene (3).on);
    EXPECT_EQ (scene (3).label, "4");
}

TEST_F (SceneActions, EmptyingAQueuedSceneLetsTheEngineDropTheSwitch)
{
    click (scene (0));
    click (tog (clearAll));
    click (scene (1));
    const auto cleared = sessionCopy().current;

    startInternalTransport();
    playSomeBlocks (20);
    click (scene (0));
    // The scene is emptied after it was queued but before the bar at which the engine would load
    // it.
    stwui::onSceneMenu (*root, 0) (2);
    EXPECT_EQ (processor->engine.pendingScene.load(), 0) << "the queue is left as it is";
    EXPECT_TRUE (blinks (0));

    playUntilTheSwitch();
    // At the bar the engine finds the scene empty, drops the request and stays on scene 1 with its
    // pattern unchanged.
    EXPECT_EQ (processor->engine.activeScene.load(), 1);
    const auto session = sessionCopy();
    EXPECT_TRUE (patternsEqual (session.current, cleared));
    tick();
    EXPECT_FALSE (scene (0).on);
    EXPECT_EQ (scene (0).label, "1");
}

// The menu needs a display, which must be there before the Root first meets the desktop.
class SceneMenuOnScreen : public SceneActions
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (editortest::startPrivateDisplay());
        makeRoot();
    }
};

TEST_F (SceneMenuOnScreen, ARightPressOpensTheMenuAndChangesNothing)
{
    rightClick (scene (5));
    EXPECT_EQ (sessionCopy().sceneStored[5], 0);
    EXPECT_EQ (processor->engine.activeScene.load(), -1);
    EXPECT_TRUE (root->view.status.isEmpty());
    editortest::runMessageLoopFor (50);
    // The call returns true only if a menu was open, so this line checks for the menu and closes
    // it in one go.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the menu is up";
    // The dismissal reaches the menu's callback through the message loop, so it has to run before
    // the last check.
    editortest::runMessageLoopFor (50);
    EXPECT_EQ (sessionCopy().sceneStored[5], 0) << "dismissing it changes nothing";
}

//==============================================================================================
// Look

class LookActions : public ActionsFixture
{
};

TEST_F (LookActions, TheLookToggleSwitchesThePaletteAndRemembersTheWord)
{
    tick();
    // The label names the look that a press would switch to, not the current one: DARK while the
    // light look is on.
    EXPECT_EQ (tog (look).label, "DARK");
    EXPECT_FALSE (getLookFile().exists());

    click (tog (look));
    EXPECT_TRUE (Palette::dark);
    EXPECT_EQ (Palette::background, juce::Colour (0xff15171a));
    // Exactly the four letters of the word, with no line end after them.
    EXPECT_EQ (getLookFile().getSize(), 4);
    EXPECT_EQ (getLookFile().loadFileAsString(), "dark");
    EXPECT_EQ (root->view.status, "Dark look: remembered for next time");
    tick();
    EXPECT_EQ (tog (look).label, "LIGHT");
    // The button stays unlit in either look; only its label tells them apart.
    EXPECT_FALSE (tog (look).on);

    click (tog (look));
    EXPECT_FALSE (Palette::dark);
    EXPECT_EQ (getLookFile().loadFileAsString(), "light");
    EXPECT_EQ (root->view.status, "Light look: remembered for next time");
    tick();
    EXPECT_EQ (tog (look).label, "DARK");
}

TEST_F (LookActions, AnUnwritableLookFileStillSwitchesTheLook)
{
    // A folder where the settings folder should be: neither it nor the file can be made.
    const auto settingsFolder = getLookFile().getParentDirectory();
    ASSERT_TRUE (settingsFolder.getParentDirectory().createDirectory());
    // A plain file now occupies the folder's path, so creating the folder fails whatever the
    // user's permissions are.
    ASSERT_TRUE (settingsFolder.replaceWithText ("not a folder"));

    click (tog (look));
    EXPECT_TRUE (Palette::dark);
    EXPECT_EQ (root->view.status, "Dark look: remembered for next time");
    EXPECT_EQ (settingsFolder.loadFileAsString(), "not a folder");
    // The palette is static and outlives the fixture, so the light look is put back for the tests
    // that follow.
    setPalette (false);
}

//==============================================================================================
// Lanes and whole-pattern tools

class ToolActions : public ActionsFixture
{
};

TEST_F (ToolActions, LaneTabsSelectTheLaneAndLightOne)
{
    editortest::RepaintCounter laneRepaints (root->laneView);
    click (tog (firstLaneTab + 4));
    EXPECT_EQ (root->view.selectedLane, 4);
    // Read before any tick(): choosing a lane has to ask for the repaint itself.
    EXPECT_GT (laneRepaints.count(), 0);
    tick();
    for (int lane = 0; lane < 6; ++lane)
        EXPECT_EQ (tog (firstLaneTab + lane).on, lane == 4) << "tab " << lane;
}

TEST_F (ToolActions, HumanizeAndNewNotesSwitchTheLaneWhateverWasShown)
{
    selectTrack (2);
    const auto before = sessionCopy().current.tracks[2];

    // Starts on another lane so that the jump to lane 0 can be seen; lane 1 before New notes
    // serves the same purpose.
    click (tog (firstLaneTab + 5));
    click (tog (humanize));
    EXPECT_EQ (root->view.selectedLane, 0);
    EXPECT_EQ (root->view.status, "Velocities varied");
    const auto humanized = sessionCopy().current.tracks[2];
    int changed = 0;
    for (int step = 0; step < humanized.length; ++step)
        changed += humanized.steps[step].velocity != before.steps[step].velocity ? 1 : 0;
    // Asks only that some velocity changed, not which one or by how much.
    EXPECT_GT (changed, 0);

    click (tog (firstLaneTab + 1));
    click (tog (newNotes));
    EXPECT_EQ (root->view.selectedLane, 3);
    EXPECT_EQ (root->view.status, "New notes on track 3");
    tick();
    EXPECT_TRUE (tog (firstLaneTab + 3).on);
    EXPECT_TRUE (patternsEqual (root->view.snapshot, sessionCopy().current))
        << "the next tick shows the tool's work";
}

TEST_F (ToolActions, ClearTrackClearAllAndNewSession)
{
    selectTrack (0);
    auto& engine = processor->engine;
    ASSERT_EQ (sessionCopy().current.tracks[0].steps[0].on, 1);

    click (tog (clearTrack));
    auto session = sessionCopy();
    for (const auto& step : session.current.tracks[0].steps)
        EXPECT_EQ (step.on, 0);
    EXPECT_EQ (session.current.tracks[3].steps[0].on, 1) << "other tracks stay";
    EXPECT_TRUE (root->view.status.isEmpty());

    click (tog (clearAll));
    session = sessionCopy();
    // A step's on value is 0 or 1, so the sum over all tracks is the number of lit steps.
    int lit = 0;
    for (const auto& track : session.current.tracks)
        for (const auto& step : track.steps)
            lit += step.on;
    EXPECT_EQ (lit, 0);
    EXPECT_EQ (root->view.status, "Every track cleared");

    // From here the test fills each thing that a new session has to reset: a stored and active
    // scene, the keys' transpose offset and the solo mask.
    click (tog (firstScene + 2));
    engine.keysTranspose.store (3);
    processor->soloMask.store (5);
    // Read after the scene was stored, so that the single increase expected below belongs to the
    // new session alone.
    const int version = processor->sessionVersion.load();
    click (tog (newSession));
    session = sessionCopy();
    EXPECT_EQ (session.current.tracks[0].steps[0].on, 1);
    EXPECT_EQ (session.sceneStored[2], 0);
    EXPECT_EQ (engine.activeScene.load(), -1);
    EXPECT_EQ (engine.keysTranspose.load(), 0);
    EXPECT_EQ (processor->soloMask.load(), 0);
    EXPECT_EQ (processor->sessionVersion.load(), version + 1);
    EXPECT_EQ (root->view.status, "New session");
}

//==============================================================================================
// Euclid, repeat shape, sound and level of the selected track

class TrackActions : public ActionsFixture
{
protected:
    // Scans up to maxSteps instead of the track's length, so steps wrongly lit beyond the end of
    // the track show up as well.
    static juce::Array<int> litSteps (const Track& track)
    {
        juce::Array<int> lit;
        for (int step = 0; step < maxSteps; ++step)
            if (track.steps[step].on != 0)
                lit.add (step);
        return lit;
    }
};

TEST_F (TrackActions, PulsesAndRotateRewriteTheSelectedTrack)
{
    selectTrack (1);
    ASSERT_EQ (sessionCopy().current.tracks[1].length, 16);

    drag (val (pulses), -400.0f); // far up: 64
    auto track = sessionCopy().current.tracks[1];
    // The control goes up to 64, but the stored count is held to the track's length of 16.
    EXPECT_EQ (track.euclidPulses, 16);
    EXPECT_EQ (litSteps (track).size(), 16);
    EXPECT_EQ (litSteps (track).getLast(), 15);
    tick();
    EXPECT_EQ (val (pulses).text, "16");

    drag (val (pulses), 400.0f); // far down: 0
    EXPECT_EQ (sessionCopy().current.tracks[1].euclidPulses, 0);
    EXPECT_TRUE (litSteps (sessionCopy().current.tracks[1]).isEmpty());

    // The reset gives 4 pulses, which over 16 steps fall 4 apart.
    val (pulses).mouseDoubleClick (editortest::mouseEvent (val (pulses), { 5.0f, 5.0f }, {}, 2)); // 4
    EXPECT_EQ (litSteps (sessionCopy().current.tracks[1]), juce::Array<int> ({ 0, 4, 8, 12 }));

    drag (val (rotate), -400.0f); // 63: shifted by 63 mod 16 = 15
    track = sessionCopy().current.tracks[1];
    // The rotation is stored as 63 and reduced only when the steps are laid out: 0, 4, 8 and 12
    // plus 15 wrap round to 15, 3, 7 and 11.
    EXPECT_EQ (track.euclidRotation, 63);
    EXPECT_EQ (track.euclidPulses, 4) << "ROTATE keeps the pulses shown";
    EXPECT_EQ (litSteps (track), juce::Array<int> ({ 3, 7, 11, 15 }));
    // Compared without a tick(): the edit updates the editor's snapshot together with the session.
    EXPECT_TRUE (patternsEqual (root->view.snapshot, sessionCopy().current));

    wheel (val (pulses), 1.0f); // 5 pulses, rotation kept
    track = sessionCopy().current.tracks[1];
    EXPECT_EQ (track.euclidPulses, 5);
    EXPECT_EQ (track.euclidRotation, 63);
    EXPECT_TRUE (litSteps (sessionCopy().current.tracks[0]).contains (0)) << "other tracks untouched";
}

TEST_F (TrackActions, LevelWritesTheRoundedValueToTheSelectedTrack)
{
    selectTrack (5);
    ParameterWatch watch (*processor);
    val (level).setValue (73.6f);
    // Tracks are selected from 0 but level ids count from 1, so track 5 writes level 6. The 73.6
    // is rounded to 74 before it is written.
    EXPECT_EQ (processor->getParameterValue (ParameterIds::levelId (6)), 74.0f);
    EXPECT_EQ (watch.gestures (ParameterIds::levelId (6)), 1);
    // One change in total means that no other parameter was touched.
    EXPECT_EQ (watch.totalChanges(), 1);
    tick();
    EXPECT_EQ (val (level).text, "74");

    selectTrack (40); // out of range: shown as track 16
    tick();
    EXPECT_EQ (val (level).text, "100");
    wheel (val (level), -1.0f);
    // The wheel clamps the selection just as the display does: 100 less one step lands in level
    // 16.
    EXPECT_EQ (processor->getParameterValue (ParameterIds::levelId (16)), 99.0f);
}

TEST_F (TrackActions, RepeatShapeIsWrittenToTheSessionAndTheSnapshot)
{
    selectTrack (7);
    choose (pick (repeats), 2);
    EXPECT_EQ (sessionCopy().current.tracks[7].repeatShape, 2);
    // No tick() has run yet, so the pick itself must have written the snapshot as well as the
    // session.
    EXPECT_EQ (root->view.snapshot.tracks[7].repeatShape, 2);
    EXPECT_EQ (pick (repeats).text, "Build up");
    stwui::onPickMenu (&pick (repeats)) (0); // dismissed
    EXPECT_EQ (sessionCopy().current.tracks[7].repeatShape, 2);
}

TEST_F (TrackActions, TheSpeedMenuSetsItsOwnRowNotTheSelectedTrack)
{
    selectTrack (0);
    // Item ids are one above the speed they set, because 0 is kept for a dismissed menu: id 2 sets
    // speed 1.
    stwui::onSpeedMenu (root->trackList, 9) (2); // "1/8"
    EXPECT_EQ (sessionCopy().current.tracks[9].speed, 1);
    EXPECT_EQ (root->view.snapshot.tracks[9].speed, 1);
    // The selected track keeps its speed of 3, so the row is taken from the callback's argument
    // and not from the selection.
    EXPECT_EQ (sessionCopy().current.tracks[0].speed, 3);

    stwui::onSpeedMenu (root->trackList, 9) (0); // dismissed
    EXPECT_EQ (sessionCopy().current.tracks[9].speed, 1);
}

// The first selectable analog sound other than `besides`: quick to sound in one block.
int analogSound (int besides)
{
    // Falls back to sound 0 when no other sound qualifies.
    for (int k = 0; k < soundCount; ++k)
        if (k != besides && getSoundDef (k).kind == VoiceKind::analog &&
            StepwrightProcessor::isSoundSelectable (k))
            return k;
    return 0;
}

TEST_F (TrackActions, ChoosingASoundAuditionsTheTrackWhileStopped)
{
    constexpr int track = 3;
    selectTrack (track);
    // Copied before any choice is made: it supplies the note and channel to listen for and the
    // sound that the first pick has to differ from.
    const auto settings = sessionCopy().current.tracks[track];
    juce::AudioBuffer<float> audio (2, blockSize);
    processOneBlock (audio);
    ASSERT_FALSE (processor->engine.playing.load());

    struct Heard
    {
        bool note = false;
        float peak = 0.0f;
    };
    // Processes four blocks and keeps the loudest peak of the first audio channel. A note counts
    // only if both its number and its channel are the track's own.
    auto listen = [&]
    {
        Heard heard;
        for (int block = 0; block < 4; ++block)
        {
            const auto midi = processOneBlock (audio);
            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();
                if (message.isNoteOn() && message.getNoteNumber() == settings.note &&
                    message.getChannel() == settings.channel)
                    heard.note = true;
            }
            heard.peak = std::max (heard.peak, audio.getMagnitude (0, 0, blockSize));
        }
        return heard;
    };

    // SOUNDS off: the MIDI note only.
    click (tog (soundsToggle));
    const int first = analogSound (settings.sound);
    choose (pick (sound), first);
    EXPECT_EQ (sessionCopy().current.tracks[track].sound, first);
    EXPECT_EQ (root->view.snapshot.tracks[track].sound, first);
    EXPECT_EQ (pick (sound).text, juce::String (getSoundDef (first).name));
    auto heard = listen();
    EXPECT_TRUE (heard.note);
    // Exactly zero: with SOUNDS off the audition must add no audio at all.
    EXPECT_EQ (heard.peak, 0.0f);

    // SOUNDS on: heard through the new sound as well.
    click (tog (soundsToggle));
    // Picks something other than the sound just chosen, so that the second choice is a real change
    // too.
    const int second = analogSound (first);
    choose (pick (sound), second);
    EXPECT_EQ (sessionCopy().current.tracks[track].sound, second);
    heard = listen();
    EXPECT_TRUE (heard.note);
    EXPECT_GT (heard.peak, 0.0f);
    // The processed blocks have used up the audition request, so no bit is left to sound the track
    // again.
    EXPECT_EQ (processor->engine.auditionMask.load(), 0);
}
} // namespace
