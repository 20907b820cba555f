// The editor's whole-session and per-track edits, as StepwrightProcessor operations.
//
// Message thread only. Each operation holds the session lock just for its copy or its writes
// (the audio thread may be spinning on it, so nothing inside allocates or blocks) and touches
// the engine's atomics after releasing it. One that changes what the state saves tells the host
// (SequencerEngine::noteSessionChanged); one that changes nothing does not.

#include "core/StepwrightProcessor.h"

#include "core/CustomScaleMask.h"
#include "core/Euclid.h"
#include "core/MusicTables.h"
#include "sounds/SoundDef.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace
{
using SessionLock = juce::SpinLock::ScopedLockType;

constexpr int noScene = -1;

// Steps an edit tool touches: the track's length, never more than the track holds.
int editedStepCount (const Track& track)
{
    return std::min (static_cast<int> (track.length), maxSteps);
}

void clearSteps (Track& track)
{
    for (auto& step : track.steps)
        step = Step{};
}

// One edit of a part of the Session (at most one Pattern) under the session lock; the host hears
// of it when any byte of the part changed.
template <typename Part, typename Edit>
void editPart (SequencerEngine& engine, Part& part, Edit&& edit)
{
    bool changed = false;
    {
        const SessionLock lock (engine.sessionLock);
        const Part before = part;
        edit (part);
        changed = std::memcmp (&before, &part, sizeof (Part)) != 0;
    }
    if (changed)
        engine.noteSessionChanged();
}

constexpr uint32_t humanizeSeedFactor = 40503; // 0x9E37

// The seed part of an edit tool's hash input: the millisecond counter plus the processor's edit
// counter, which moves on with every use, so two uses within one millisecond still differ.
// Call before taking the lock: the millisecond counter is a system call.
uint32_t takeEditSeed (int32_t& editSeedCounter, uint32_t counterFactor)
{
    const uint32_t ms = juce::Time::getMillisecondCounter();
    const auto counter = static_cast<uint32_t> (editSeedCounter);
    editSeedCounter = editSeedCounter + 1;
    return ms + counter * counterFactor + editToolSalt;
}

// Humanize velocity: 96 +/- 22, with an accent of 14 on every fourth step, at most 127.
uint8_t humanizedVelocity (uint32_t hash, int stepIndex)
{
    const uint32_t accent = stepIndex % 4 == 0 ? 14u : 0u;
    return static_cast<uint8_t> (std::min (hash % 45u + 74u + accent, 127u));
}

// New-notes pitch: 0 on about a third of the steps, else -7..7.
int8_t newNotePitch (uint32_t hash)
{
    if (hash % 100u < 35u)
        return 0;
    return static_cast<int8_t> (static_cast<int> ((hash >> 8) % 15u) - 7);
}
} // namespace

Pattern StepwrightProcessor::getPatternSnapshot() const
{
    const SessionLock lock (engine.sessionLock);
    return session->current;
}

void StepwrightProcessor::newSession()
{
    // Built outside the lock, so the audio thread waits for one copy only.
    const auto fresh = std::make_unique<Session>();
    fresh->resetSession();
    bool changed = false;
    {
        const SessionLock lock (engine.sessionLock);
        changed = std::memcmp (session.get(), fresh.get(), sizeof (Session)) != 0;
        replaceSessionBytes (*session, fresh.get());
    }

    changed = engine.activeScene.exchange (noScene) != noScene || changed;
    engine.pendingScene = noScene;
    engine.keysTranspose = 0;
    changed = soloMask.exchange (0) != 0 || changed;
    ++sessionVersion;
    if (changed)
        engine.noteSessionChanged();
}

void StepwrightProcessor::clearAllSteps()
{
    editPart (engine, session->current,
              [] (Pattern& pattern)
              {
                  for (auto& track : pattern.tracks)
                      clearSteps (track);
              });
}

void StepwrightProcessor::clearTrack (int32_t track)
{
    editPart (engine, session->current.tracks[track], clearSteps);
}

void StepwrightProcessor::humanizeTrack (int32_t track)
{
    const uint32_t seed = takeEditSeed (editSeedCounter, humanizeSeedFactor);

    editPart (engine, session->current.tracks[track],
              [seed] (Track& t)
              {
                  for (int i = 0; i < editedStepCount (t); ++i)
                      t.steps[i].velocity =
                          humanizedVelocity (counterHash (static_cast<uint32_t> (i), seed), i);
              });
}

void StepwrightProcessor::writeNewNotes (int32_t track)
{
    const uint32_t seed = takeEditSeed (editSeedCounter, hashGolden);

    editPart (engine, session->current.tracks[track],
              [seed] (Track& t)
              {
                  for (int i = 0; i < editedStepCount (t); ++i)
                      t.steps[i].pitch = newNotePitch (counterHash (static_cast<uint32_t> (i), seed));
              });
}

void StepwrightProcessor::applyEuclid (int32_t track, int32_t pulses, int32_t rotation)
{
    editPart (engine, session->current.tracks[track],
              [pulses, rotation] (Track& t)
              {
                  const int length = t.length;
                  t.euclidPulses = static_cast<uint8_t> (pulses < 0 ? 0 : std::min (pulses, length));
                  t.euclidRotation = static_cast<uint8_t> (std::clamp (rotation, 0, maxSteps - 1));
                  for (int e = 0; e < maxSteps; ++e)
                      t.steps[e].on = isEuclidPulse (e, length, t.euclidPulses, t.euclidRotation) ? 1 : 0;
              });
}

void StepwrightProcessor::storeScene (int32_t slot)
{
    bool changed = false;
    {
        const SessionLock lock (engine.sessionLock);
        changed = session->sceneStored[slot] == 0 ||
                  std::memcmp (&session->scenes[slot], &session->current, sizeof (Pattern)) != 0;
        session->scenes[slot] = session->current;
        session->sceneStored[slot] = 1;
    }
    changed = engine.activeScene.exchange (slot) != slot || changed;
    if (changed)
        engine.noteSessionChanged();
}

void StepwrightProcessor::recallScene (int32_t slot)
{
    bool stored = false;
    {
        const SessionLock lock (engine.sessionLock);
        stored = session->sceneStored[slot] != 0;
    }
    // The engine switches at the next bar while playing, at once while stopped.
    if (stored)
        engine.pendingScene = slot;
}

void StepwrightProcessor::clearScene (int32_t slot)
{
    bool changed = false;
    {
        const SessionLock lock (engine.sessionLock);
        changed = session->sceneStored[slot] != 0;
        session->sceneStored[slot] = 0; // the slot's bytes stay until it is stored again
    }
    int32_t expected = slot; // the audio thread may switch a scene in meanwhile
    changed = engine.activeScene.compare_exchange_strong (expected, noScene) || changed;
    if (changed)
        engine.noteSessionChanged();
}

bool StepwrightProcessor::isSoundSelectable (int32_t soundIndex)
{
    const VoiceKind kind = getSoundDef (std::clamp (soundIndex, 0, soundCount - 1)).kind;
    return kind != VoiceKind::sampler && kind != VoiceKind::audioInput;
}
