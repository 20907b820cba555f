#pragma once
#include "sounds/Wavetable.h"
#include <cstdint>

// The module-wide wavetable bank: 128 slots (shape x 8 + variant), each built once on a
// low-priority background thread the first time it is asked for, then unchanged until the bank
// goes. One bank serves every processor of the loaded module; it lives while any holder does.
namespace bw
{
constexpr int bankSlotCount = 128;

// Message thread: registers one holder; the first creates the bank (building slot 0 on the
// calling thread) and starts its thread.
void acquireBank();

// Message thread: removes one holder; the last stops the bank's thread and deletes the bank.
void releaseBank();

// Any thread, the audio thread included; only while a holder exists. Never waits, allocates or
// returns null: a slot (clamped to 0..127) that is not built yet is requested from the bank
// thread and slot 0's table is returned in its place. A returned table stays valid and unchanged
// while the bank lives.
const Wavetable* getWavetable (std::int32_t slot);

// Slot builds the current bank has completed, slot 0 included (for tests and diagnostics; only
// while a holder exists).
int slotBuildCount();
} // namespace bw
