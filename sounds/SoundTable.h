#pragma once

#include "sounds/SoundDef.h"

#include <array>

using SoundTable = std::array<SoundDef, soundCount>;

// The built-in sounds in index order. The index is the sound number a track stores, so the
// order never changes. Called once, by getSoundDef.
SoundTable buildSoundTable();
