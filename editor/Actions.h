#pragma once

#include "editor/Controls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The behaviours bound to the controls. Each factory returns the function object a control
// member holds (its call form is the member's), capturing what it names; all run on the
// message thread.
namespace stwui
{
class Root;
class TrackList;

using ClickAction = std::function<void (const juce::MouseEvent&)>;
using FlagGetter = std::function<bool()>;
using LabelGetter = std::function<juce::String()>;
using ValueGetter = std::function<float()>;
using ValueSetter = std::function<void (float)>;
using ValueFormat = std::function<juce::String (float)>;
using ChoiceList = std::function<juce::StringArray()>;
using IndexGetter = std::function<int()>;
using IndexSetter = std::function<void (int)>;
using MenuResult = std::function<void (int)>;
using ChooserResult = std::function<void (const juce::FileChooser&)>;

// Transport and tempo.
ClickAction onPlayClick (Root& root);
FlagGetter isPlaying (Root& root);
ClickAction onRecordClick (Root& root);
FlagGetter isRecordArmed (Root& root);
ClickAction onSyncClick (Root& root);
FlagGetter isSyncOn (Root& root);
ValueGetter getTempo (Root& root);
ValueFormat formatTempo();

// Plain parameters.
ValueGetter readParam (Root& root, const char* parameterId);
ValueSetter writeParam (Root& root, const char* parameterId);
ValueFormat formatPercent();
ValueFormat formatInteger();
ChoiceList listChoices (const juce::StringArray& choices);
IndexGetter readChoice (Root& root, const char* parameterId);
IndexSetter writeChoice (Root& root, const char* parameterId);

// Transpose.
ValueGetter getTranspose (Root& root);
ValueSetter setTranspose (Root& root);
ValueFormat formatTranspose();

// Built-in sounds.
ClickAction onSoundsClick (Root& root);
FlagGetter isSoundsOn (Root& root);

// Scenes, by scene index 0..7.
ClickAction onSceneClick (Root& root, int scene);
FlagGetter isSceneLit (Root& root, int scene);
LabelGetter sceneLabel (Root& root, int scene);
MenuResult onSceneMenu (Root& root, int scene);
// The right-press menu of scene i: store here, and empty (enabled only while it is stored).
juce::PopupMenu makeSceneMenu (Root& root, int scene);

// Look.
ClickAction onLookClick (Root& root);
LabelGetter lookLabel();

// Export and whole-pattern tools.
ClickAction onExportMidi (Root& root);
ChooserResult onExportChosen (Root& root);
// What the dialog's answer does: nothing for an empty path (cancelled), else writes the pattern to
// the chosen file with the extension .mid and shows how it went. When that changes the name to
// one that is taken, it first asks whether to overwrite it; "Cancel" writes nothing.
void exportChosenFile (Root& root, const juce::File& chosen);
ClickAction onClearAll (Root& root);
ClickAction onNewSession (Root& root);

// Lane tabs, by lane index 0..5.
ClickAction onLaneTab (Root& root, int lane);
FlagGetter isLaneSelected (Root& root, int lane);

// Euclid, repeat shape, sound and level of the selected track.
ValueGetter getPulses (Root& root);
ValueSetter setPulses (Root& root);
ValueGetter getRotation (Root& root);
ValueSetter setRotation (Root& root);
ChoiceList listRepeatShapes();
IndexGetter getRepeatShape (Root& root);
IndexSetter setRepeatShape (Root& root);
ChoiceList listSounds();
IndexGetter getTrackSound (Root& root);
IndexSetter setTrackSound (Root& root);
ValueGetter getTrackLevel (Root& root);
ValueSetter setTrackLevel (Root& root);

// Track tools.
ClickAction onNewNotes (Root& root);
ClickAction onHumanize (Root& root);
ClickAction onClearTrack (Root& root);

// Menu results: 0 means the menu was dismissed.
MenuResult onPickMenu (juce::Component::SafePointer<Pick> pick);
MenuResult onSpeedMenu (TrackList& trackList, int row);
} // namespace stwui
