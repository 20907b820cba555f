/*
 * Turns a played MIDI note into a track and a pitch offset, and writes such a note into a pattern
 * step. findKeysPlayTarget picks the track and offset, nearestStepNumber rounds a beat to a step
 * number, and recordKeysNote takes a step number and an offset and fills the step. Nothing here
 * keeps state or takes a lock; the caller passes in the pattern or track.
 */
#include "core/MidiKeys.h"

#include "core/MusicTables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <juce_core/juce_core.h>

namespace
{
constexpr int32_t maxSemitoneOffset =
    48; // non-KEY tracks: the furthest a played note may sit from the track note
constexpr int32_t maxScaleStepOffset = 36; // KEY tracks: the scale steps searched each way

int32_t nearestScaleStep (const Track& track, int32_t note, int32_t transpose, int32_t root,
                          uint16_t scaleMask)
{
    int32_t best = -maxScaleStepOffset;
    int32_t bestDistance = std::abs (keyPitch (track.note, transpose, root, scaleMask, best) - note);
    for (int32_t moves = best + 1; moves <= maxScaleStepOffset; ++moves)
    {
        const int32_t distance = std::abs (keyPitch (track.note, transpose, root, scaleMask, moves) - note);
        // Offsets are tried from -36 upwards, so with distances 1 at offset 2 and 1 at offset 3,
        // offset 2 is kept.
        if (distance < bestDistance) // on a tie the lower offset stays
        {
            best = moves;
            bestDistance = distance;
        }
    }
    return best;
}
} // namespace

KeysPlayTarget findKeysPlayTarget (const Pattern& pattern, int32_t note, int32_t selectedTrack,
                                   int32_t transpose, int32_t root, uint16_t scaleMask)
{
    // An exact match on a non-KEY track wins over the selected track; if several share the note,
    // the lowest index is taken.
    for (int32_t t = 0; t < trackCount; ++t)
    {
        const Track& track = pattern.tracks[t];
        if (track.key == 0 && track.note == note)
            return { t, 0 };
    }

    const int32_t t = juce::jlimit (0, trackCount - 1, selectedTrack);
    const Track& track = pattern.tracks[t];
    if (track.key == 0)
        return { t, juce::jlimit (-maxSemitoneOffset, maxSemitoneOffset, note - int32_t (track.note)) };
    return { t, nearestScaleStep (track, note, transpose, root, scaleMask) };
}

int32_t nearestStepNumber (double beat, double stepBeats)
{
    // Halves round up: beat 0.375 with steps of 0.25 gives 1.5, hence step 2. Negative results
    // become 0; stepBeats must be above zero.
    const double stepNumber = std::floor (beat / stepBeats + 0.5);
    return stepNumber > 0.0 ? static_cast<int32_t> (stepNumber) : 0;
}

bool recordKeysNote (Track& track, int32_t trackIndex, int32_t stepNumber, int32_t velocity,
                     int32_t pitchOffset)
{
    Step& step = track.steps[directionStepIndex (track.direction, track.length, stepNumber, trackIndex)];
    const Step before = step;
    step.on = 1;
    step.velocity = static_cast<uint8_t> (juce::jlimit (1, 127, velocity));
    // Offsets from findKeysPlayTarget stay within 48 either way, so they fit in 8 bits.
    step.pitch = static_cast<int8_t> (pitchOffset);
    step.shift = 0;
    return std::memcmp (&before, &step, sizeof (Step)) != 0;
}
