#pragma once

#include "core/StepwrightProcessor.h"
#include "editor/ViewState.h"

#include <utility>

namespace stwui
{
// One edit of track `row`: the change is made to the Session's copy under the session lock,
// which is held for nothing else, and then, outside the lock, to the editor's snapshot, so the
// next paint shows it before the Root's timer pulls a fresh copy. `change` takes a Track& and
// must neither allocate nor block: the audio thread may be spinning on the lock.
template <typename Change>
void editTrack (ViewState& view, int row, Change&& change)
{
    auto& processor = *view.processor;
    {
        const juce::SpinLock::ScopedLockType lock (processor.engine.sessionLock);
        change (processor.session->current.tracks[row]);
    }
    change (view.snapshot.tracks[row]);
}

// The selected track as the editor shows it: the engine's atomic, clamped to a real track.
inline int selectedRow (const ViewState& view)
{
    return juce::jlimit (0, trackCount - 1, view.processor->engine.selectedTrack.load());
}
} // namespace stwui
