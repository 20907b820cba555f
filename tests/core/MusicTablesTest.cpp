#include "core/MusicTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace
{
struct HashCase
{
    uint32_t input;
    uint32_t afterShift15, afterMultiply1, afterShift12, afterMultiply2, result;
};

// Worked through the five mixing steps by hand: x ^= x >> 15; x *= 0x2C1B3C6D; x ^= x >> 12;
// x *= 0x297A2D39; x ^= x >> 15.
constexpr HashCase hashCases[] = {
    { 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u, 0x00000000u },
    { 0x00000001u, 0x00000001u, 0x2C1B3C6Du, 0x2C19FDDEu, 0xED358C6Eu, 0xED345605u },
    { 0x80000000u, 0x80010000u, 0xBC6D0000u, 0xBC66C6D0u, 0x12F4D450u, 0x12F4F1B9u },
    { 0xFFFFFFFFu, 0xFFFE0000u, 0x87260000u, 0x872E7260u, 0x25325760u, 0x25321D04u },
};
} // namespace

TEST (StepHash, MatchesHandWorkedValues)
{
    for (const auto& c : hashCases)
        EXPECT_EQ (stepHash (c.input), c.result) << std::hex << c.input;
}

TEST (StepHash, UsesFeedTheCounterAndSumThroughTheGoldenMultiplier)
{
    // Chance input of step number 7 on track 2: (7 * 0x9E3779B1) ^ (7 * 64 + (7 >> 2) + 2 + 0x7F4A7C7A).
    const uint32_t input = (7u * 0x9E3779B1u) ^ (448u + 1u + 2u + 0x7F4A7C7Au);
    EXPECT_EQ (chanceHash (7, 2), stepHash (input));
    EXPECT_EQ (chanceHash (7, 2), 0xD1C4C6CFu);
    EXPECT_EQ (chanceHash (0, 0), 0xF05EA5C0u);
}

TEST (DirectionStepIndex, ForwardAndReverseWrapOverTheLength)
{
    EXPECT_EQ (directionStepIndex (0, 16, 0, 0), 0);
    EXPECT_EQ (directionStepIndex (0, 16, 17, 0), 1);
    EXPECT_EQ (directionStepIndex (1, 16, 0, 0), 15);
    EXPECT_EQ (directionStepIndex (1, 16, 17, 0), 14);
    EXPECT_EQ (directionStepIndex (0, 12, -5, 0), 0) << "negative step numbers count as 0";
    EXPECT_EQ (directionStepIndex (1, 12, -5, 0), 11);
    EXPECT_EQ (directionStepIndex (9, 16, 21, 0), 5) << "unknown direction bytes play forward";
}

TEST (DirectionStepIndex, StoredLengthsOutsideTheRangeAreClamped)
{
    for (uint8_t direction : { 0, 1, 2, 3, 200 })
        for (int n : { 0, 1, 5, 63, 1000 })
            EXPECT_EQ (directionStepIndex (direction, 0, n, 3), 0) << int (direction) << " " << n;

    EXPECT_EQ (directionStepIndex (0, 200, 63, 0), 63);
    EXPECT_EQ (directionStepIndex (0, 200, 64, 0), 0);
    EXPECT_EQ (directionStepIndex (1, 200, 0, 0), 63);
    for (int n = 0; n < 500; ++n)
        EXPECT_LT (directionStepIndex (3, 255, n, 15), 64);
}

TEST (DirectionStepIndex, PingPongTurnsOnTheEndSteps)
{
    std::vector<int> visited;
    for (int n = 0; n < 12; ++n)
        visited.push_back (directionStepIndex (2, 4, n, 0));
    EXPECT_EQ (visited, (std::vector<int>{ 0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1 }));

    for (int n = 0; n < 6; ++n)
    {
        EXPECT_EQ (directionStepIndex (2, 1, n, 0), 0);
        EXPECT_EQ (directionStepIndex (2, 2, n, 0), n % 2);
    }
}

TEST (DirectionStepIndex, RandomIsTheHashOfStepNumberAndTrack)
{
    struct Case
    {
        uint8_t length;
        int stepNumber, track, index;
    };
    // Hashes of (n * 0x9E3779B1) ^ (n * 64 + (n >> 2) + track * 7919 + 0x7F4A7C26), worked out
    // apart: n 0 track 0 -> 0xE2D3EE03, n 1 track 0 -> 0x58861A61, n 5 track 3 -> 0x3B98A77E,
    // n 100 track 15 -> 0x9B7BEC01.
    const Case cases[] = {
        { 16, 0, 0, 3 }, { 16, 1, 0, 1 }, { 16, 5, 3, 14 }, { 16, 100, 15, 1 },
        { 7, 0, 0, 0 },  { 7, 1, 0, 4 },  { 7, 5, 3, 2 },   { 7, 100, 15, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (directionStepIndex (3, c.length, c.stepNumber, c.track), c.index)
            << "L " << int (c.length) << " n " << c.stepNumber << " track " << c.track;
}

TEST (KeyPitch, RaisesIntoTheScaleThenCountsScaleSteps)
{
    struct Case
    {
        int note, transpose, root;
        uint16_t mask;
        int moves, expected;
    };
    const Case cases[] = {
        { 61, 0, 0, 0xAB5, 0, 62 },  // C# raised to D
        { 64, 0, 0, 0xAB5, 1, 65 },  // E up to F
        { 60, 0, 0, 0xAB5, -1, 59 }, // C down to B
        { 60, 0, 0, 0xAB5, 7, 72 },  // an octave of scale steps
        { 61, 0, 0, 0xAB5, -1, 60 }, // raised to D first, then down one step
        { 60, 2, 0, 0xAB5, 0, 62 },  // transpose before the raise
        { 60, 0, 2, 0xAB5, 0, 61 },  // D major: C raised to C#
        { 0, 0, 2, 0xAB5, 0, 1 },    // negative distance from the root wraps
        { 60, 0, 9, 0x4A9, 1, 62 },  // A minor pentatonic: C up to D
        { 60, 0, 0, 0xF000, 5, 65 }, // no bit in 0..11: chromatic
    };
    for (const auto& c : cases)
        EXPECT_EQ (keyPitch (c.note, c.transpose, c.root, c.mask, c.moves), c.expected)
            << c.note << " " << c.transpose << " " << c.root << " " << std::hex << c.mask << std::dec << " "
            << c.moves;
}

TEST (KeyPitch, ZeroMaskBehavesAsChromatic)
{
    for (int note : { 0, 30, 60, 127 })
        for (int transpose : { -24, 0, 5 })
            for (int moves : { -50, -3, 0, 7, 80 })
                EXPECT_EQ (keyPitch (note, transpose, 4, 0, moves),
                           std::clamp (note + transpose + moves, 0, 127));
}

TEST (KeyPitch, ClampsOnlyAtTheEndOfTheWalk)
{
    EXPECT_EQ (keyPitch (120, 0, 0, 0xAB5, 20), 127);
    EXPECT_EQ (keyPitch (5, 0, 0, 0xAB5, -20), 0);
    EXPECT_EQ (keyPitch (127, 24, 0, 0xAB5, -7), 127)
        << "151 is G: seven scale steps down is 139, still above the range";
    EXPECT_EQ (keyPitch (60, 0, 0, 0xAB5, -2147483647 - 1), 0);
    EXPECT_EQ (keyPitch (60, 0, 0, 0xAB5, 2147483647), 127);
    // A walk that starts below the range and ends inside it: -10 is D, eight scale steps up pass
    // C at 0 and end on E at 4.
    EXPECT_EQ (keyPitch (-10, 0, 0, 0xAB5, 8), 4);
}

TEST (MusicTables, ScaleMasksHoldTheirSemitones)
{
    const std::initializer_list<int> semitones[] = {
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, // Chromatic
        { 0, 2, 4, 5, 7, 9, 11 },                 // Major
        { 0, 2, 3, 5, 7, 8, 10 },                 // Minor
        { 0, 2, 3, 5, 7, 9, 10 },                 // Dorian
        { 0, 1, 3, 5, 7, 8, 10 },                 // Phrygian
        { 0, 2, 4, 6, 7, 9, 11 },                 // Lydian
        { 0, 2, 4, 5, 7, 9, 10 },                 // Mixolydian
        { 0, 1, 3, 5, 6, 8, 10 },                 // Locrian
        { 0, 2, 3, 5, 7, 8, 11 },                 // Harmonic minor
        { 0, 2, 4, 7, 9 },                        // Major pentatonic
        { 0, 3, 5, 7, 10 },                       // Minor pentatonic
        { 0, 3, 5, 6, 7, 10 },                    // Blues
        { 0, 2, 4, 6, 8, 10 },                    // Whole tone
    };
    ASSERT_EQ (std::size (semitones), scaleMasks.size());
    for (size_t s = 0; s < scaleMasks.size(); ++s)
    {
        uint16_t mask = 0;
        for (int n : semitones[s])
            mask = static_cast<uint16_t> (mask | (1u << n));
        EXPECT_EQ (scaleMasks[s], mask) << scaleNames[s];
    }
}

TEST (MusicTables, ChoiceListsNameTheStoredValues)
{
    const auto speeds = makeChoiceList (speedNames);
    EXPECT_EQ (speeds.size(), 6);
    EXPECT_EQ (speeds[3], "1/16");
    EXPECT_EQ (makeChoiceList (scaleNames).size(), customScaleIndex + 1);
    EXPECT_STREQ (scaleNames[customScaleIndex], "Custom");
    EXPECT_EQ (makeChoiceList (midiKeysModeNames).joinIntoString ("|"),
               "Off|Keys transpose|Keys play tracks");
    EXPECT_EQ (makeChoiceList (laneNames).joinIntoString (" "), "VELOCITY LENGTH SHIFT PITCH REPEATS CHANCE");
    EXPECT_EQ (makeChoiceList (noteNames)[11], "B");
    EXPECT_STREQ (directionSymbols[2], "<>");
}

TEST (MusicTables, StepBeatsClampsTheSpeedByte)
{
    EXPECT_DOUBLE_EQ (stepBeats (0), 1.0);
    EXPECT_DOUBLE_EQ (stepBeats (2), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ (stepBeats (3), 0.25);
    EXPECT_DOUBLE_EQ (stepBeats (5), 0.125);
    EXPECT_DOUBLE_EQ (stepBeats (9), 0.125);
    EXPECT_DOUBLE_EQ (stepBeats (255), 0.125);
}
