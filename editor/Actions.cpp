#include "editor/Actions.h"

#include "core/MidiExport.h"
#include "core/StepwrightProcessor.h"
#include "editor/Palette.h"
#include "editor/Root.h"
#include "editor/TrackEdits.h"
#include "editor/TrackList.h"
#include "sounds/SoundDef.h"

namespace stwui
{
namespace
{
constexpr int keysPlayTracks = 2;      // "midi" index of "Keys play tracks"
constexpr uint32_t sceneBlinkMs = 200; // a queued scene is lit and dark this long in turn
// Values of selectedLane that the note and velocity tools switch to, so that their result is in
// view.
constexpr int lanePitch = 3, laneVelocity = 0;

// The view's processor pointer must be set before any callback is built or run; it is not checked
// here.
StepwrightProcessor& processorOf (Root& root)
{
    return *root.view.processor;
}

bool isSwitchOn (const StepwrightProcessor& processor, const char* parameterId)
{
    return processor.getParameterValue (parameterId) > 0.5f;
}

int choiceIndex (const StepwrightProcessor& processor, const char* parameterId)
{
    return juce::roundToInt (processor.getParameterValue (parameterId));
}

// Writes exactly 0 or 1, whatever value between them was read, as one host gesture.
void flipSwitch (StepwrightProcessor& processor, const char* parameterId)
{
    processor.setParameterValue (parameterId, isSwitchOn (processor, parameterId) ? 0.0f : 1.0f);
}

// One short read or edit of the Session under the session lock; nothing else may happen inside it.
template <typename Edit>
void withLockedSession (StepwrightProcessor& processor, Edit&& edit)
{
    // The engine takes this same spin lock on the audio thread, so a long edit here would hold up
    // an audio block.
    const juce::SpinLock::ScopedLockType lock (processor.engine.sessionLock);
    edit (*processor.session);
}

bool isSceneStored (StepwrightProcessor& processor, int scene)
{
    // The flag is copied out and the lock released before returning. Callers go on to storeScene
    // or recallScene, which take the lock themselves, and a JUCE SpinLock cannot be entered twice
    // by one thread.
    bool stored = false;
    withLockedSession (processor, [&] (Session& session) { stored = session.sceneStored[scene] != 0; });
    return stored;
}

void storeSceneWithStatus (Root& root, int scene)
{
    processorOf (root).storeScene (scene);
    root.view.setStatus ("Stored scene " + juce::String (scene + 1));
}

// Refers to the editor's own copy of the pattern, so no session lock is needed. What it shows
// changes with the next pullSnapshot.
const Track& selectedSnapshotTrack (Root& root)
{
    return root.view.snapshot.tracks[selectedTrack (root.view)];
}
} // namespace

//==============================================================================================
ClickAction onPlayClick (Root& root)
{
    return [r = &root] (const juce::MouseEvent&) { r->togglePlay(); };
}

FlagGetter isPlaying (Root& root)
{
    // Asks the engine rather than remembering the last click, so the button shows the real
    // transport state.
    return [p = &processorOf (root)] { return p->engine.playing.load(); };
}

ClickAction onRecordClick (Root& root)
{
    return [r = &root] (const juce::MouseEvent&)
    {
        auto& processor = processorOf (*r);
        // Worked out once, then used for the engine, the keys mode and the status text. Disarming
        // does not bring back the keys mode that arming replaced.
        const bool armed = !processor.engine.recordArmed.load();
        processor.engine.recordArmed.store (armed);
        // Live notes are written into steps only in this mode, so arming switches to it.
        if (armed && choiceIndex (processor, ParameterIds::midi) != keysPlayTracks)
            processor.setParameterValue (ParameterIds::midi, (float)keysPlayTracks);
        r->view.setStatus (armed ? "Record on: play your keys or pads while it runs" : "Record off");
    };
}

FlagGetter isRecordArmed (Root& root)
{
    return [p = &processorOf (root)] { return p->engine.recordArmed.load(); };
}

ClickAction onSyncClick (Root& root)
{
    return [p = &processorOf (root)] (const juce::MouseEvent&) { flipSwitch (*p, ParameterIds::sync); };
}

FlagGetter isSyncOn (Root& root)
{
    return [p = &processorOf (root)] { return isSwitchOn (*p, ParameterIds::sync); };
}

ValueGetter getTempo (Root& root)
{
    // While a synced host plays, show the tempo the engine really runs at.
    return [p = &processorOf (root)]
    {
        if (isSwitchOn (*p, ParameterIds::sync) && p->engine.playing.load())
            return (float)p->engine.currentBpm.load();
        // Stopped or not synced, the control shows the parameter it edits.
        return p->getParameterValue (ParameterIds::tempo);
    };
}

ValueFormat formatTempo()
{
    return [] (float value) { return juce::String (value, 1); };
}

//==============================================================================================
ValueGetter readParam (Root& root, const char* parameterId)
{
    // The ID is captured as a bare pointer, so its text must outlive the control, as a constant
    // does. Track levels have their own getter because their ID changes with the selection.
    return [p = &processorOf (root), parameterId] { return p->getParameterValue (parameterId); };
}

ValueSetter writeParam (Root& root, const char* parameterId)
{
    // Each changed value is a host gesture of its own; one that snaps to the current value is
    // dropped by setParameterValue.
    return [p = &processorOf (root), parameterId] (float value)
    { p->setParameterValue (parameterId, value); };
}

ValueFormat formatPercent()
{
    return [] (float value) { return juce::String (juce::roundToInt (value)) + "%"; };
}

ValueFormat formatInteger()
{
    return [] (float value) { return juce::String (juce::roundToInt (value)); };
}

ChoiceList listChoices (const juce::StringArray& choices)
{
    // The callback keeps its own copy, so the caller may pass a temporary list.
    return [choices] { return choices; };
}

IndexGetter readChoice (Root& root, const char* parameterId)
{
    return [p = &processorOf (root), parameterId] { return choiceIndex (*p, parameterId); };
}

IndexSetter writeChoice (Root& root, const char* parameterId)
{
    // A choice parameter's plain value is its index, so index 2 is written as 2.0;
    // setParameterValue does the conversion to 0..1.
    return [p = &processorOf (root), parameterId] (int index)
    { p->setParameterValue (parameterId, (float)index); };
}

//==============================================================================================
ValueGetter getTranspose (Root& root)
{
    // The total heard: the live MIDI-key offset on top of the parameter.
    return [p = &processorOf (root)]
    { return (float)p->engine.keysTranspose.load() + p->getParameterValue (ParameterIds::transpose); };
}

ValueSetter setTranspose (Root& root)
{
    // Touching the control drops the live offset and leaves exactly the value shown.
    return [p = &processorOf (root)] (float value)
    {
        // With the parameter at 3 and a key offset of 2 the control shows 5. Setting it to 6 must
        // clear the offset, or 8 would be heard.
        p->engine.keysTranspose.store (0);
        p->setParameterValue (ParameterIds::transpose, (float)juce::roundToInt (value));
    };
}

ValueFormat formatTranspose()
{
    return [] (float value)
    {
        // The sign is chosen after rounding, so 0.4 reads "0" and not "+0", while 2.6 reads "+3".
        // Negative numbers bring their own sign.
        const int semitones = juce::roundToInt (value);
        return semitones > 0 ? "+" + juce::String (semitones) : juce::String (semitones);
    };
}

//==============================================================================================
ClickAction onSoundsClick (Root& root)
{
    return [p = &processorOf (root)] (const juce::MouseEvent&) { flipSwitch (*p, ParameterIds::sounds); };
}

FlagGetter isSoundsOn (Root& root)
{
    return [p = &processorOf (root)] { return isSwitchOn (*p, ParameterIds::sounds); };
}

//==============================================================================================
juce::PopupMenu makeSceneMenu (Root& root, int scene)
{
    // The item ids are the results onSceneMenu tests for, so both must change together. The second
    // item is greyed out when the scene was empty at the time the menu was built.
    juce::PopupMenu menu;
    menu.addItem (1, "Store the pattern here");
    menu.addItem (2, "Empty this scene", isSceneStored (processorOf (root), scene));
    return menu;
}

ClickAction onSceneClick (Root& root, int scene)
{
    return [r = &root, scene] (const juce::MouseEvent& event)
    {
        if (event.mods.isRightButtonDown())
        {
            // The menu answers later: by then this editor may be gone.
            makeSceneMenu (*r, scene).showMenuAsync (
                juce::PopupMenu::Options(),
                [safeRoot = juce::Component::SafePointer<Root> (r), scene] (int result)
                {
                    // The SafePointer turns null once the Root is deleted. Only after this check
                    // may onSceneMenu be given the Root, since its callback holds a plain pointer.
                    if (safeRoot != nullptr)
                        onSceneMenu (*safeRoot, scene) (result);
                });
            // Without this return a right click would also recall the scene, or store into an
            // empty one, behind the open menu.
            return;
        }

        auto& processor = processorOf (*r);
        if (isSceneStored (processor, scene))
        {
            // Only queues the scene: it becomes the pending one and its button blinks until the
            // engine switches.
            processor.recallScene (scene);
            r->view.setStatus ("Scene " + juce::String (scene + 1));
        }
        else
        {
            storeSceneWithStatus (*r, scene);
        }
    };
}

FlagGetter isSceneLit (Root& root, int scene)
{
    // A queued scene blinks until the engine takes the switch up.
    return [p = &processorOf (root), scene]
    {
        // An active scene stays lit without blinking, even if it is queued again. For a queued one
        // the clock is cut into 200 ms slices: at 1200 ms the slice is 6, even and lit, at 1400 ms
        // it is 7 and dark. Using the global clock means no blink state has to be kept.
        const auto& engine = p->engine;
        return engine.activeScene.load() == scene ||
               (engine.pendingScene.load() == scene &&
                (juce::Time::getMillisecondCounter() / sceneBlinkMs) % 2 == 0);
    };
}

LabelGetter sceneLabel (Root& root, int scene)
{
    // A stored third scene reads "SCENE 3", an empty one just "3". Each call takes the session
    // lock for a moment.
    return [p = &processorOf (root), scene]
    { return isSceneStored (*p, scene) ? "SCENE " + juce::String (scene + 1) : juce::String (scene + 1); };
}

MenuResult onSceneMenu (Root& root, int scene)
{
    // Holds a plain pointer to the Root, so a caller that waits for a menu must check that the
    // Root still exists before running it. A dismissed menu gives 0, which matches neither branch.
    return [r = &root, scene] (int result)
    {
        if (result == 1)
            storeSceneWithStatus (*r, scene);
        else if (result == 2)
            processorOf (*r).clearScene (scene);
    };
}

//==============================================================================================
ClickAction onLookClick (Root& root)
{
    return [r = &root] (const juce::MouseEvent&)
    {
        // Kept in a local so that the look applied, the word saved and the status text agree,
        // whatever applyLook does to Palette::dark.
        const bool dark = !Palette::dark;
        Root::applyLook (dark);
        // Neither failure is reported: the look still switches for this session.
        getLookFile().getParentDirectory().createDirectory();
        // Written after its folder is created, since a file cannot be made in a folder that does
        // not exist.
        getLookFile().replaceWithText (dark ? "dark" : "light");
        r->view.setStatus (dark ? "Dark look: remembered for next time"
                                : "Light look: remembered for next time");
    };
}

LabelGetter lookLabel()
{
    // The look a click switches to.
    return [] { return juce::String (Palette::dark ? "LIGHT" : "DARK"); };
}

//==============================================================================================
namespace
{
void writeExport (Root& root, const juce::File& target)
{
    if (processorOf (root).exportMidiFile (target))
        root.view.setStatus ("Exported " + target.getFileName());
    else
        root.view.setStatus ("Couldn't write that file");
}

void takeBackKeyboardFocus (Root& root)
{
    // A closing dialog leaves the keyboard focus nowhere; the editor above the Root takes it, so
    // that the space bar plays again without a click.
    if (root.isShowing())
        root.grabKeyboardFocus();
}
} // namespace

//==============================================================================================
ClickAction onExportMidi (Root& root)
{
    return [r = &root] (const juce::MouseEvent&)
    {
        const auto folder = getExportFolder();
        // Where the system has no dialog of its own (Linux without zenity or kdialog), JUCE's
        // answers at once with no file: JUCE's own dialog then takes its place.
        const bool native = juce::FileChooser::isPlatformDialogAvailable();
        // Replacing the chooser ends the one of the previous export, if it still runs.
        r->view.exportChooser = std::make_unique<juce::FileChooser> (
            "Export MIDI", folder.getChildFile ("Corvane Sequencer pattern.mid"), "*.mid", native);
        constexpr int flags = juce::FileBrowserComponent::saveMode |
                              juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::warnAboutOverwriting;
        // Returns at once while the dialog stays open, so the chooser must outlive this click;
        // that is why the view owns it and it is not a local.
        r->view.exportChooser->launchAsync (flags, onExportChosen (*r));
    };
}

ChooserResult onExportChosen (Root& root)
{
    // The chooser lives in the Root's view state, but its answer is posted: check the Root first.
    return [safeRoot = juce::Component::SafePointer<Root> (&root)] (const juce::FileChooser& chooser)
    {
        if (safeRoot == nullptr)
            return;
        takeBackKeyboardFocus (*safeRoot);
        exportChosenFile (*safeRoot, chooser.getResult());
    };
}

void exportChosenFile (Root& root, const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty())
        return; // cancelled

    // Whatever the user typed, the file written is a .mid. The dialog asked before overwriting
    // the name it was given; another name that is taken is asked about here, in its words.
    const auto target = chosen.withFileExtension ("mid");
    if (target == chosen || !target.exists())
    {
        writeExport (root, target);
        return;
    }

    auto answer = [safeRoot = juce::Component::SafePointer<Root> (&root), target] (int result)
    {
        if (safeRoot == nullptr)
            return;
        takeBackKeyboardFocus (*safeRoot);
        if (result != 0)
            writeExport (*safeRoot, target);
    };
    juce::AlertWindow::showOkCancelBox (
        juce::MessageBoxIconType::WarningIcon, TRANS ("File already exists"),
        TRANS ("There's already a file called: FLNM").replace ("FLNM", target.getFullPathName()) + "\n\n" +
            TRANS ("Are you sure you want to overwrite it?"),
        TRANS ("Overwrite"), TRANS ("Cancel"), &root,
        juce::ModalCallbackFunction::create (std::move (answer)));
}

ClickAction onClearAll (Root& root)
{
    return [r = &root] (const juce::MouseEvent&)
    {
        processorOf (*r).clearAllSteps();
        r->view.setStatus ("Every track cleared");
    };
}

ClickAction onNewSession (Root& root)
{
    return [r = &root] (const juce::MouseEvent&)
    {
        processorOf (*r).newSession();
        r->view.setStatus ("New session");
    };
}

//==============================================================================================
ClickAction onLaneTab (Root& root, int lane)
{
    return [r = &root, lane] (const juce::MouseEvent&)
    {
        r->view.selectedLane = lane;
        // Switching lanes changes no pattern data, so the lane view is told to repaint here.
        r->laneView.repaint();
    };
}

FlagGetter isLaneSelected (Root& root, int lane)
{
    return [v = &root.view, lane] { return v->selectedLane == lane; };
}

//==============================================================================================
// PULSES keeps the rotation shown and ROTATE the pulses shown: the other value comes from the
// snapshot. The euclid rewrite touches every step, so the whole pattern is pulled afterwards.
ValueGetter getPulses (Root& root)
{
    return [r = &root] { return (float)selectedSnapshotTrack (*r).euclidPulses; };
}

ValueSetter setPulses (Root& root)
{
    return [r = &root] (float value)
    {
        auto& processor = processorOf (*r);
        // Read once, so that the rewrite and the value taken from the snapshot belong to the same
        // track.
        const int track = selectedTrack (r->view);
        processor.applyEuclid (track, juce::roundToInt (value),
                               r->view.snapshot.tracks[track].euclidRotation);
        // Pulled at once and not left to the next tick: a turn of ROTATE before then would read
        // the old pulse count from the snapshot and write it back.
        r->view.pullSnapshot();
    };
}

ValueGetter getRotation (Root& root)
{
    return [r = &root] { return (float)selectedSnapshotTrack (*r).euclidRotation; };
}

ValueSetter setRotation (Root& root)
{
    return [r = &root] (float value)
    {
        auto& processor = processorOf (*r);
        const int track = selectedTrack (r->view);
        // With 5 pulses shown, turning to 3 rewrites the track as 5 pulses rotated by 3.
        processor.applyEuclid (track, r->view.snapshot.tracks[track].euclidPulses, juce::roundToInt (value));
        r->view.pullSnapshot();
    };
}

//==============================================================================================
ChoiceList listRepeatShapes()
{
    return [choices = makeChoiceList (repeatShapeNames)] { return choices; };
}

IndexGetter getRepeatShape (Root& root)
{
    return [r = &root] { return (int)selectedSnapshotTrack (*r).repeatShape; };
}

IndexSetter setRepeatShape (Root& root)
{
    return [r = &root] (int index)
    {
        // Limited before the cast to a byte, which would turn -1 into 255.
        const auto shape = (uint8_t)juce::jlimit (0, (int)repeatShapeNames.size() - 1, index);
        editTrack (r->view, selectedTrack (r->view), [shape] (Track& track) { track.repeatShape = shape; });
    };
}

ChoiceList listSounds()
{
    // Hidden sounds stay in the list as empty entries, so a menu item's id is still its index + 1.
    juce::StringArray names;
    for (int sound = 0; sound < soundCount; ++sound)
        names.add (StepwrightProcessor::isSoundSelectable (sound) ? juce::String (getSoundDef (sound).name)
                                                                  : juce::String());
    // The names are gathered once, when the control is built; each call returns a copy of that
    // list.
    return [names] { return names; };
}

IndexGetter getTrackSound (Root& root)
{
    return [r = &root] { return (int)selectedSnapshotTrack (*r).sound; };
}

IndexSetter setTrackSound (Root& root)
{
    return [r = &root] (int sound)
    {
        auto& processor = processorOf (*r);
        const int track = selectedTrack (r->view);
        const auto index = (uint8_t)juce::jlimit (0, soundCount - 1, sound);
        // The new sound must be in the session before the audition bit is raised, or the engine
        // could play the old one. The bit is added with fetch_or, so auditions waiting on other
        // tracks are kept.
        editTrack (r->view, track, [index] (Track& edited) { edited.sound = index; });
        // Let the user hear the choice, playing or not.
        processor.engine.auditionMask.fetch_or (1 << track);
    };
}

ValueGetter getTrackLevel (Root& root)
{
    // The ID is built on each call, so the control follows the selection; selected track 0 uses
    // the level ID of track 1.
    return [r = &root]
    { return processorOf (*r).getParameterValue (ParameterIds::levelId (selectedTrack (r->view) + 1)); };
}

ValueSetter setTrackLevel (Root& root)
{
    return [r = &root] (float value)
    {
        processorOf (*r).setParameterValue (ParameterIds::levelId (selectedTrack (r->view) + 1),
                                            (float)juce::roundToInt (value));
    };
}

//==============================================================================================
// The tools change the Session only; the next tick pulls the changed pattern.
ClickAction onNewNotes (Root& root)
{
    return [r = &root] (const juce::MouseEvent&)
    {
        // Held in a local so that the status line names the track that was rewritten.
        const int track = selectedTrack (r->view);
        processorOf (*r).writeNewNotes (track);
        r->view.selectedLane = lanePitch;
        r->view.setStatus ("New notes on track " + juce::String (track + 1));
    };
}

ClickAction onHumanize (Root& root)
{
    return [r = &root] (const juce::MouseEvent&)
    {
        processorOf (*r).humanizeTrack (selectedTrack (r->view));
        r->view.selectedLane = laneVelocity;
        r->view.setStatus ("Velocities varied");
    };
}

ClickAction onClearTrack (Root& root)
{
    return [r = &root] (const juce::MouseEvent&) { processorOf (*r).clearTrack (selectedTrack (r->view)); };
}

//==============================================================================================
MenuResult onPickMenu (juce::Component::SafePointer<Pick> pick)
{
    return [pick] (int result)
    {
        if (result <= 0 || pick == nullptr)
            return;
        // Item ids are the index plus 1, because JUCE returns 0 for a dismissed menu: id 8 selects
        // index 7. The index is set before the refresh, so the refresh finds the new value.
        pick->setIndex (result - 1);
        pick->refresh();
    };
}

MenuResult onSpeedMenu (TrackList& trackList, int row)
{
    // The row is fixed when the menu opens, so the speed goes to the track whose menu it was, even
    // if the selection moves meanwhile.
    return [list = juce::Component::SafePointer<TrackList> (&trackList), row] (int result)
    {
        if (result <= 0 || list == nullptr)
            return;
        // The first item, id 1, is speed 0; a result past the last speed is held at maxSpeed.
        const auto speed = (uint8_t)juce::jlimit (0, maxSpeed, result - 1);
        editTrack (*list->view, row, [speed] (Track& track) { track.speed = speed; });
    };
}
} // namespace stwui
