#pragma once

#include "core/Session.h"

#include <cstdint>

// Session::customScaleMask is the one Session field the audio thread reads without the session
// lock (the processor reads it for every block and must not wait for the editor). Its writers
// still hold the lock; all of them store the aligned 16-bit word in one atomic store, and the
// reader loads it in one atomic load, so a reader gets the old or the new mask, never a mixture.
// Relaxed order is enough: the mask is a value on its own, nothing else is published with it.

inline uint16_t loadCustomScaleMask (const Session& session)
{
    return __atomic_load_n (&session.customScaleMask, __ATOMIC_RELAXED);
}

// Caller holds SequencerEngine::sessionLock.
inline void storeCustomScaleMask (Session& session, uint16_t mask)
{
    __atomic_store_n (&session.customScaleMask, mask, __ATOMIC_RELAXED);
}
