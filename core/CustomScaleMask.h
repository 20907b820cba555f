#pragma once

#include "core/Session.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Session::customScaleMask is the one Session field the audio thread reads without the session
// lock (the processor reads it for every block and must not wait for the editor). Its writers
// still hold the lock; all of them store the aligned 16-bit word in one atomic store, and the
// reader loads it in one atomic load, so a reader gets the old or the new mask, never a mixture.
// Relaxed order is enough: the mask is a value on its own, nothing else is published with it.

inline uint16_t loadCustomScaleMask (const Session& session)
{
#if defined(_MSC_VER) && !defined(__clang__)
    // MSVC makes an aligned volatile 16-bit read one access on every target it supports.
    return *static_cast<const volatile uint16_t*> (&session.customScaleMask);
#else
    return __atomic_load_n (&session.customScaleMask, __ATOMIC_RELAXED);
#endif
}

// Caller holds SequencerEngine::sessionLock.
inline void storeCustomScaleMask (Session& session, uint16_t mask)
{
#if defined(_MSC_VER) && !defined(__clang__)
    *static_cast<volatile uint16_t*> (&session.customScaleMask) = mask;
#else
    __atomic_store_n (&session.customScaleMask, mask, __ATOMIC_RELAXED);
#endif
}

// Overwrites the whole live session with sizeof (Session) bytes from source, storing the mask
// through storeCustomScaleMask. Caller holds SequencerEngine::sessionLock.
inline void replaceSessionBytes (Session& live, const void* source)
{
    constexpr auto maskBegin = offsetof (Session, customScaleMask);
    constexpr auto maskEnd = maskBegin + sizeof (Session::customScaleMask);
    const auto* from = static_cast<const uint8_t*> (source);
    auto* to = reinterpret_cast<uint8_t*> (&live);

    std::memcpy (to, from, maskBegin);
    std::memcpy (to + maskEnd, from + maskEnd, sizeof (Session) - maskEnd);

    uint16_t mask = 0;
    std::memcpy (&mask, from + maskBegin, sizeof mask);
    storeCustomScaleMask (live, mask);
}
