#pragma once

#include "core/Session.h"

#include <cstdint>

// What an incoming MIDI note does in "Keys play tracks" mode: which track it plays, and the
// step pitch that live recording writes for it.
struct KeysPlayTarget
{
    int32_t track = 0;
    int32_t pitchOffset = 0; // semitones on a non-KEY track, scale steps on a KEY track
};

// The first non-KEY track whose note is `note` (pitch offset 0); else the selected track, with
// the offset that brings it nearest to `note`. transpose includes the MIDI-keys transpose.
KeysPlayTarget findKeysPlayTarget (const Pattern& pattern, int32_t note, int32_t selectedTrack,
                                   int32_t transpose, int32_t root, uint16_t scaleMask);

// The absolute step number nearest to `beat` for steps of stepBeats beats, never negative.
int32_t nearestStepNumber (double beat, double stepBeats);

// Live recording: turns on the step that stepNumber plays on `track` (index trackIndex) with
// the played velocity and pitch, unshifted. The other fields of the step keep their values.
// True when the step came out different from what it was.
bool recordKeysNote (Track& track, int32_t trackIndex, int32_t stepNumber, int32_t velocity,
                     int32_t pitchOffset);
