#pragma once

#include "core/StepwrightProcessor.h"
#include "editor/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>

// What the editor's parts share: the one way they edit a track, the selected track, and how a
// pointer maps onto steps.
namespace stwui
{
// One edit of track `row`: the change is made to the Session's copy under the session lock,
// which is held for nothing else, and then, outside the lock, to the editor's snapshot, so the
// next paint shows it before the Root's timer pulls a fresh copy. `change` takes a Track& and
// must neither allocate nor block: the audio thread may be spinning on the lock. An edit that
// changed the track is counted for the host, which then knows its saved state is out of date.
template <typename Change>
void editTrack (ViewState& view, int row, Change&& change)
{
    auto& processor = *view.processor;
    bool changed = false;
    {
        const juce::SpinLock::ScopedLockType lock (processor.engine.sessionLock);
        Track& track = processor.session->current.tracks[row];
        const Track before = track;
        change (track);
        changed = std::memcmp (&before, &track, sizeof (Track)) != 0;
    }
    change (view.snapshot.tracks[row]);
    if (changed)
        processor.engine.noteSessionChanged();
}

// The selected track as the editor shows it: the engine's atomic, clamped to a real track.
inline int selectedTrack (const ViewState& view)
{
    return juce::jlimit (0, trackCount - 1, view.processor->engine.selectedTrack.load());
}

// Steps of a track that can be played and edited: its length, never more than the 64 it holds
// (a loaded state may carry any length byte).
inline int playableSteps (const Track& track)
{
    return std::min<int> (track.length, maxSteps);
}

// The step column under a mouse event on the grid or the lane view. It truncates toward zero,
// so a point a little left of the area still counts as step 0.
inline int stepUnderPointer (const ViewState& view, const juce::Component& area,
                             const juce::MouseEvent& event)
{
    return view.visibleSteps * event.x / std::max (area.getWidth(), 1);
}
} // namespace stwui
