#include "editor/Actions.h"

// Stubs until the actions land: every factory returns an empty function.
namespace stwui
{
ClickAction onPlayClick (Root&)
{
    return {};
}
FlagGetter isPlaying (Root&)
{
    return {};
}
ClickAction onRecordClick (Root&)
{
    return {};
}
FlagGetter isRecordArmed (Root&)
{
    return {};
}
ClickAction onSyncClick (Root&)
{
    return {};
}
FlagGetter isSyncOn (Root&)
{
    return {};
}
ValueGetter getTempo (Root&)
{
    return {};
}
ValueGetter readParam (Root&, const char*)
{
    return {};
}
ValueSetter writeParam (Root&, const char*)
{
    return {};
}
ChoiceList listChoices (const juce::StringArray&)
{
    return {};
}
IndexGetter readChoice (Root&, const char*)
{
    return {};
}
IndexSetter writeChoice (Root&, const char*)
{
    return {};
}
ValueGetter getTranspose (Root&)
{
    return {};
}
ValueSetter setTranspose (Root&)
{
    return {};
}
ClickAction onSoundsClick (Root&)
{
    return {};
}
FlagGetter isSoundsOn (Root&)
{
    return {};
}
ClickAction onSceneClick (Root&, int)
{
    return {};
}
FlagGetter isSceneLit (Root&, int)
{
    return {};
}
LabelGetter sceneLabel (Root&, int)
{
    return {};
}
MenuResult onSceneMenu (Root&, int)
{
    return {};
}
ClickAction onLookClick (Root&)
{
    return {};
}
ClickAction onExportMidi (Root&)
{
    return {};
}
ChooserResult onExportChosen (Root&)
{
    return {};
}
ClickAction onClearAll (Root&)
{
    return {};
}
ClickAction onNewSession (Root&)
{
    return {};
}
ClickAction onLaneTab (Root&, int)
{
    return {};
}
FlagGetter isLaneSelected (Root&, int)
{
    return {};
}
ValueGetter getPulses (Root&)
{
    return {};
}
ValueSetter setPulses (Root&)
{
    return {};
}
ValueGetter getRotation (Root&)
{
    return {};
}
ValueSetter setRotation (Root&)
{
    return {};
}
IndexGetter getRepeatShape (Root&)
{
    return {};
}
IndexSetter setRepeatShape (Root&)
{
    return {};
}
IndexGetter getTrackSound (Root&)
{
    return {};
}
IndexSetter setTrackSound (Root&)
{
    return {};
}
ValueGetter getTrackLevel (Root&)
{
    return {};
}
ValueSetter setTrackLevel (Root&)
{
    return {};
}
ClickAction onNewNotes (Root&)
{
    return {};
}
ClickAction onHumanize (Root&)
{
    return {};
}
ClickAction onClearTrack (Root&)
{
    return {};
}
MenuResult onPickMenu (juce::Component::SafePointer<Pick>)
{
    return {};
}
MenuResult onSpeedMenu (TrackList&, int)
{
    return {};
}
} // namespace stwui
