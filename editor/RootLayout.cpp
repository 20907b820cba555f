#include "editor/Actions.h"
#include "editor/Root.h"

#include "core/Parameters.h"

namespace stwui
{
namespace
{
namespace Help
{
constexpr const char* play =
    "Start and stop. With SYNC on in a DAW it follows the DAW's transport instead. Space bar "
    "does the same.";
constexpr const char* record =
    "Record: with MIDI KEYS on 'Keys play tracks', the notes you play while it runs are "
    "written into the steps.";
constexpr const char* tempo = "Tempo when SYNC is off (the standalone app, or a DAW that isn't playing).";
constexpr const char* sync = "On: follow the DAW's tempo and transport. Off: run on PLAY and TEMPO.";
constexpr const char* swing =
    "Shuffle: how late the off-beat steps land. 0 = straight, 100 = full triplet feel.";
constexpr const char* feel =
    "How the shuffle moves: Classic, Tight (softer off-beats), Lazy (drags), Push (leans "
    "forward).";
constexpr const char* root = "The key the KEY tracks play in.";
constexpr const char* scale =
    "KEY tracks only play notes in this scale. PITCH then moves in scale steps, so lines "
    "always stay in key.";
constexpr const char* scaleKeys =
    "The notes in the scale, starting from the root. Click a note to add or remove "
    "it: that makes a custom scale.";
constexpr const char* transpose =
    "Moves every KEY track up or down in semitones. A MIDI key does the same live (C3 "
    "= no change).";
constexpr const char* midiKeys =
    "What incoming MIDI notes do: transpose the KEY tracks, or play (and record) the "
    "tracks. C0-G0 always pick scenes 1-8.";
constexpr const char* sounds =
    "Built-in drum and synth sounds, so you hear the pattern straight away. Switch off "
    "when Corvane Sequencer drives your own instruments.";
constexpr const char* volume = "Volume of the built-in sounds.";
constexpr const char* scene =
    "Scene: a snapshot of the whole pattern. Click an empty one to store, a stored one to "
    "switch (on the next bar while playing). Right-click for more.";
constexpr const char* look =
    "Switch between the light and the dark look. Your choice is remembered for every "
    "project.";
constexpr const char* exportMidi =
    "Save the pattern as a MIDI file (8 bars, one track per row) to drag into your "
    "DAW.";
constexpr const char* clearAll = "Switch off every step on every track.";
constexpr const char* newSession = "Back to the starter pattern. Scenes are emptied.";
constexpr const char* laneTab = "What the bars below edit.";
constexpr const char* pulses =
    "EUCLID: spreads this many hits as evenly as possible over the track's length. Drag "
    "and the row rewrites itself.";
constexpr const char* rotate =
    "EUCLID: turns the rhythm round, so the same pattern starts on a different step.";
constexpr const char* repeats =
    "How repeated hits (the REPEATS lane) are shaped: even, fading out or building up.";
constexpr const char* sound = "The built-in sound this track plays when SOUNDS is on.";
constexpr const char* level =
    "How hard this track hits overall (scales every step's velocity). Shows up as a knob "
    "in your DAW and on Ableton Push.";
constexpr const char* newNotes = "Writes a new melody into the PITCH lane, in the scale. Best on KEY tracks.";
constexpr const char* humanize = "Varies the velocities so the row breathes, with accents on the beat.";
constexpr const char* clearTrack = "Switch off every step on the selected track.";
} // namespace Help

constexpr int sceneX = 396, sceneStep = 58;
constexpr int laneTabX = 334, laneTabStep = 92;
} // namespace

// The layout table: creation order is child order (later in front) and refresh order.
void Root::buildLayout()
{
    // Toggles have no builder: each is made and registered here, then given its functions.
    const auto addTog = [this] (const juce::String& label, juce::Rectangle<int> bounds,
                                const juce::String& help) -> Tog&
    { return addControl (std::make_unique<Tog> (label, help), bounds); };

    // Top bar.
    auto& play = addTog ("PLAY", { 214, 10, 58, 38 }, Help::play);
    play.onClick = onPlayClick (*this);
    play.isOn = isPlaying (*this);
    auto& record = addTog ("REC", { 276, 10, 50, 38 }, Help::record);
    record.onClick = onRecordClick (*this);
    record.isOn = isRecordArmed (*this);
    record.redWhenOn = true;
    addVal ("TEMPO", { 330, 10, 66, 38 }, 40.0f, 240.0f, 124.0f, getTempo (*this),
            writeParam (*this, ParameterIds::tempo), formatTempo(), Help::tempo);
    auto& sync = addTog ("SYNC", { 400, 10, 50, 38 }, Help::sync);
    sync.onClick = onSyncClick (*this);
    sync.isOn = isSyncOn (*this);
    addVal ("SWING", { 458, 10, 60, 38 }, 0.0f, 100.0f, 0.0f, readParam (*this, ParameterIds::swing),
            writeParam (*this, ParameterIds::swing), formatPercent(), Help::swing);
    addParamPick ("FEEL", ParameterIds::style, makeChoiceList (swingStyleNames), { 522, 10, 76, 38 },
                  Help::feel);
    addParamPick ("ROOT", ParameterIds::root, makeChoiceList (noteNames), { 606, 10, 48, 38 }, Help::root);
    addParamPick ("SCALE", ParameterIds::scale, makeChoiceList (scaleNames), { 658, 10, 126, 38 },
                  Help::scale);
    addKeyStrip ({ 788, 10, 132, 38 });
    addVal ("TRANSPOSE", { 926, 10, 70, 38 }, -24.0f, 24.0f, 0.0f, getTranspose (*this), setTranspose (*this),
            formatTranspose(), Help::transpose);
    addParamPick ("MIDI KEYS", ParameterIds::midi, makeChoiceList (midiKeysModeNames), { 1000, 10, 112, 38 },
                  Help::midiKeys);
    auto& sounds = addTog ("SOUNDS", { 1116, 10, 64, 38 }, Help::sounds);
    sounds.onClick = onSoundsClick (*this);
    sounds.isOn = isSoundsOn (*this);
    addVal ("VOL", { 1184, 10, 52, 38 }, 0.0f, 100.0f, 70.0f, readParam (*this, ParameterIds::volume),
            writeParam (*this, ParameterIds::volume), formatInteger(), Help::volume);

    // Scenes and file row.
    for (int scene = 0; scene < sceneCount; ++scene)
    {
        auto& button =
            addTog (juce::String (scene + 1), { sceneX + sceneStep * scene, 54, 54, 22 }, Help::scene);
        button.getLabel = sceneLabel (*this, scene);
        button.isOn = isSceneLit (*this, scene);
        button.onClick = onSceneClick (*this, scene);
    }
    auto& look = addTog ({}, { 908, 54, 62, 22 }, Help::look);
    look.getLabel = lookLabel();
    look.onClick = onLookClick (*this);
    addTog ("EXPORT MIDI", { 976, 54, 96, 22 }, Help::exportMidi).onClick = onExportMidi (*this);
    addTog ("CLEAR ALL", { 1076, 54, 94, 22 }, Help::clearAll).onClick = onClearAll (*this);
    addTog ("NEW SESSION", { 1174, 54, 96, 22 }, Help::newSession).onClick = onNewSession (*this);

    // Track list and step grid.
    addArea (trackList, { 10, 82, 320, 480 });
    addArea (grid, { 334, 82, 936, 480 });

    // Lanes.
    for (int lane = 0; lane < (int)laneNames.size(); ++lane)
    {
        auto& tab =
            addTog (laneNames[(size_t)lane], { laneTabX + laneTabStep * lane, 568, 88, 22 }, Help::laneTab);
        tab.isOn = isLaneSelected (*this, lane);
        tab.onClick = onLaneTab (*this, lane);
    }
    addArea (laneView, { 334, 594, 936, 110 });

    // Euclid and tools of the selected track.
    addVal ("PULSES", { 10, 594, 52, 40 }, 0.0f, 64.0f, 4.0f, getPulses (*this), setPulses (*this),
            formatInteger(), Help::pulses);
    addVal ("ROTATE", { 66, 594, 52, 40 }, 0.0f, 63.0f, 0.0f, getRotation (*this), setRotation (*this),
            formatInteger(), Help::rotate);
    addPick ("REPEATS", { 122, 594, 72, 40 }, listRepeatShapes(), getRepeatShape (*this),
             setRepeatShape (*this), Help::repeats);
    addPick ("SOUND", { 198, 594, 76, 40 }, listSounds(), getTrackSound (*this), setTrackSound (*this),
             Help::sound);
    addVal ("LEVEL", { 278, 594, 46, 40 }, 0.0f, 100.0f, 100.0f, getTrackLevel (*this), setTrackLevel (*this),
            formatInteger(), Help::level);
    addTog ("NEW NOTES", { 10, 640, 100, 26 }, Help::newNotes).onClick = onNewNotes (*this);
    addTog ("HUMANIZE", { 114, 640, 100, 26 }, Help::humanize).onClick = onHumanize (*this);
    addTog ("CLEAR TRACK", { 218, 640, 102, 26 }, Help::clearTrack).onClick = onClearTrack (*this);
}

Val& Root::addVal (const juce::String& label, juce::Rectangle<int> bounds, float minimum, float maximum,
                   float defaultValue, std::function<float()> getValue, std::function<void (float)> setValue,
                   std::function<juce::String (float)> format, const juce::String& help)
{
    return addControl (std::make_unique<Val> (label, minimum, maximum, defaultValue, std::move (getValue),
                                              std::move (setValue), std::move (format), help),
                       bounds);
}

Pick& Root::addPick (const juce::String& label, juce::Rectangle<int> bounds,
                     std::function<juce::StringArray()> getChoices, std::function<int()> getIndex,
                     std::function<void (int)> setIndex, const juce::String& help)
{
    return addControl (std::make_unique<Pick> (label, std::move (getChoices), std::move (getIndex),
                                               std::move (setIndex), help),
                       bounds);
}

Pick& Root::addParamPick (const juce::String& label, const char* parameterId,
                          const juce::StringArray& choices, juce::Rectangle<int> bounds,
                          const juce::String& help)
{
    return addPick (label, bounds, listChoices (choices), readChoice (*this, parameterId),
                    writeChoice (*this, parameterId), help);
}

KeyStrip& Root::addKeyStrip (juce::Rectangle<int> bounds)
{
    auto& strip = addControl (std::make_unique<KeyStrip> (&view), bounds);
    strip.getProperties().set ("help", Help::scaleKeys);
    return strip;
}

} // namespace stwui
