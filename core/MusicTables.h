#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>

// The constant musical vocabulary shared by the sequencer core and the editor: choice lists,
// scale masks, step lengths, the step hash and the two step/pitch rules built on them.
//
// The choice lists are constexpr arrays of static texts, so they exist before any code runs and
// no static initialisation order can bite; makeChoiceList turns one into the juce::StringArray
// that parameters and pickers take.

inline constexpr std::array<const char*, 6> speedNames{ "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" };
inline constexpr std::array<const char*, 4> directionNames{ "Forward", "Reverse", "Ping-pong", "Random" };
inline constexpr std::array<const char*, 4> directionSymbols{ ">", "<", "<>", "?" };
inline constexpr std::array<const char*, 3> repeatShapeNames{ "Even", "Fade out", "Build up" };
// Tab order; maps to the Step fields velocity, length, shift, pitch, repeats, chance.
inline constexpr std::array<const char*, 6> laneNames{ "VELOCITY", "LENGTH",  "SHIFT",
                                                       "PITCH",    "REPEATS", "CHANCE" };
inline constexpr std::array<const char*, 4> swingStyleNames{ "Classic", "Tight", "Lazy", "Push" };
inline constexpr std::array<const char*, 12> noteNames{ "C",  "C#", "D",  "D#", "E",  "F",
                                                        "F#", "G",  "G#", "A",  "A#", "B" };
inline constexpr std::array<const char*, 14> scaleNames{
    "Chromatic",        "Major",      "Minor",      "Dorian",         "Phrygian",
    "Lydian",           "Mixolydian", "Locrian",    "Harmonic minor", "Major pentatonic",
    "Minor pentatonic", "Blues",      "Whole tone", "Custom"
};
inline constexpr std::array<const char*, 3> midiKeysModeNames{ "Off", "Keys transpose", "Keys play tracks" };

template <std::size_t N>
juce::StringArray makeChoiceList (const std::array<const char*, N>& texts)
{
    return juce::StringArray (texts.data(), static_cast<int> (N));
}

// Scale masks: bit n (0..11) set when the note n semitones above the root is in the scale.
inline constexpr uint16_t chromaticScaleMask = 0x0FFF;
inline constexpr int customScaleIndex = 13; // "Custom": its mask is Session::customScaleMask
inline constexpr std::array<uint16_t, 13> scaleMasks{
    0xFFF, // Chromatic
    0xAB5, // Major
    0x5AD, // Minor
    0x6AD, // Dorian
    0x5AB, // Phrygian
    0xAD5, // Lydian
    0x6B5, // Mixolydian
    0x56B, // Locrian
    0x9AD, // Harmonic minor
    0x295, // Major pentatonic
    0x4A9, // Minor pentatonic
    0x4E9, // Blues
    0x555, // Whole tone
};

inline constexpr int trackCount = 16;
inline constexpr int maxSteps = 64; // steps a track holds; its length byte plays 1..64 of them

// Length of one step in beats (quarter notes), by Track::speed.
inline constexpr int maxSpeed = 5;
inline constexpr std::array<double, 6> speedBeats{
    1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0
};

// speedBeats for a stored speed byte; bytes above 5 play at 1/32.
constexpr double stepBeats (uint8_t speed)
{
    return speedBeats[speed < maxSpeed ? speed : maxSpeed];
}

// Integer mixer behind every repeatable random choice (random direction, chance, humanize, new
// notes). A bijection on uint32; stepHash (0) == 0.
constexpr uint32_t stepHash (uint32_t x)
{
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return x;
}

inline constexpr uint32_t hashGolden = 0x9E3779B1u;

// stepHash of counter i (a step number or step index) mixed with a use's own sum, the way every
// user feeds the hash: (i * 0x9E3779B1) XOR (i * 64 + (i >> 2) + sum), wrapping on uint32.
constexpr uint32_t counterHash (uint32_t i, uint32_t sum)
{
    return stepHash ((i * hashGolden) ^ (i * 64u + (i >> 2) + sum));
}

inline constexpr uint32_t randomDirectionSalt = 0x7F4A7C26u;
inline constexpr uint32_t chanceSalt = 0x7F4A7C7Au;
inline constexpr uint32_t editToolSalt = 0x7F4A7C15u; // humanize and new notes

// The chance roll of a step number on a track (0..15): the step plays when the result mod 100
// is below its chance.
constexpr uint32_t chanceHash (int stepNumber, int track)
{
    return counterHash (static_cast<uint32_t> (stepNumber), static_cast<uint32_t> (track) + chanceSalt);
}

// The step index 0..L-1 that an absolute step number plays, from the raw Track::direction and
// Track::length bytes (L = length clamped to 1..64; a negative step number counts as 0).
// track (0..15) seeds the random direction. Realtime-safe.
int directionStepIndex (uint8_t direction, uint8_t length, int stepNumber, int track);

// The MIDI note 0..127 of a KEY track: note + transpose raised into the scale, then moved by
// `moves` scale steps. A mask with no bit in 0..11 counts as chromatic. Realtime-safe.
int keyPitch (int note, int transpose, int root, uint16_t scaleMask, int moves);
