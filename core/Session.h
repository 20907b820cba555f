#pragma once

#include "core/MusicTables.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// All musical data of one plug-in instance, as one flat block of bytes. The records hold no
// pointers and no heap objects, so every copy is a plain byte copy, and the plug-in state stores
// the whole Session as its raw bytes: the layout below is a stored format.
//
// A stored state may carry any byte value in any field. Nothing rejects a value; every reader
// clamps where it uses one.

inline constexpr int sceneCount = 8;

struct Step
{
    uint8_t on = 0;
    uint8_t velocity = 100; // MIDI velocity before the track level
    uint8_t length = 50;    // percent of one step
    uint8_t repeats = 1;    // hits inside the step
    uint8_t chance = 100;   // percent
    int8_t shift = 0;       // percent of one step
    int8_t pitch = 0;       // semitones; scale steps on KEY tracks
    uint8_t spare = 0;      // unused, kept as loaded
};

struct Track
{
    Step steps[maxSteps]; // only the first `length` play
    uint8_t length = 16;
    uint8_t speed = 3;          // index into speedNames / speedBeats
    uint8_t direction = 0;      // 0 Forward, 1 Reverse, 2 Ping-pong, 3 Random
    uint8_t note = 36;          // base MIDI note
    uint8_t channel = 1;        // MIDI channel 1..16
    uint8_t key = 0;            // KEY: pitch follows root, scale and transpose
    uint8_t repeatShape = 0;    // 0 Even, 1 Fade out, 2 Build up
    uint8_t sound = 0;          // built-in sound index
    uint8_t euclidPulses = 4;   // last applied by the euclid tool
    uint8_t euclidRotation = 0; // last applied by the euclid tool
};

struct Pattern
{
    Track tracks[trackCount];
};

inline constexpr uint16_t defaultCustomScaleMask = 0x0AB5; // the major scale

struct Session
{
    Pattern current;            // the pattern that plays and is edited
    Pattern scenes[sceneCount]; // stored snapshots
    uint8_t sceneStored[sceneCount] = {};
    uint16_t customScaleMask = defaultCustomScaleMask; // little-endian, 12 bits used
    uint8_t reserved[6] = {};                          // never read, carried in the state

    // Turns the session into a new one in place: defaults, the starter pattern, the default
    // sound of every track, all scenes empty. Takes no lock: callers hold the session lock
    // wherever the audio thread may run.
    void resetSession();
};

// Overwrites the whole pattern with the starter pattern (every sound 0).
void writeStarterPattern (Pattern& pattern);

// The built-in sound chosen for a category (a SoundCategory value): the sound that is the
// ordinal-th of that category in table order, the category's first sound when there are fewer,
// 0 when the category has none. The first call builds the sound table.
int32_t findSoundIndex (int32_t category, int32_t ordinal);

// The stored format, to the byte.
static_assert (sizeof (Step) == 8);
static_assert (sizeof (Track) == 522);
static_assert (sizeof (Pattern) == 8352);
static_assert (sizeof (Session) == 75184);
static_assert (std::is_trivially_copyable_v<Session> && std::is_standard_layout_v<Session>);
static_assert (offsetof (Step, shift) == 5 && offsetof (Step, spare) == 7);
static_assert (offsetof (Track, length) == 512 && offsetof (Track, euclidRotation) == 521);
static_assert (offsetof (Session, scenes) == 8352);
static_assert (offsetof (Session, sceneStored) == 75168);
static_assert (offsetof (Session, customScaleMask) == 75176);
static_assert (offsetof (Session, reserved) == 75178);
#if !JUCE_LITTLE_ENDIAN
#error "Session::customScaleMask is stored little-endian: this layout needs a little-endian target"
#endif
