/*
 * Checks the Euclidean pulse test step by step. A helper gathers the steps that are on, which the
 * tests compare with worked patterns, with edge cases of count, length and rotation, and with
 * general rules over lengths 1 to 64.
 */
#include "core/Euclid.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<int> pulses (int length, int count, int rotation)
{
    std::vector<int> on;
    // Scans past shorter lengths too, so a pulse at or beyond the length would show up as an extra
    // entry.
    for (int e = 0; e < 64; ++e)
        if (isEuclidPulse (e, length, count, rotation))
            on.push_back (e);
    return on;
}
} // namespace

TEST (Euclid, SpreadsPulsesEvenlyFromTheRotation)
{
    EXPECT_EQ (pulses (16, 4, 0), (std::vector<int>{ 0, 4, 8, 12 }));
    EXPECT_EQ (pulses (16, 3, 2), (std::vector<int>{ 2, 8, 13 }));
    EXPECT_EQ (pulses (12, 5, 0), (std::vector<int>{ 0, 3, 5, 8, 10 }));
    // Unrotated, the pulses are 0, 4, 7, 10 and 13; moved by 3, the last reaches 16 and wraps to
    // 0.
    EXPECT_EQ (pulses (16, 5, 3), (std::vector<int>{ 0, 3, 7, 10, 13 }));
}

TEST (Euclid, EdgesOfPulsesAndLength)
{
    EXPECT_EQ (pulses (16, 0, 0), std::vector<int>{});
    EXPECT_EQ (pulses (16, -3, 0), std::vector<int>{});
    EXPECT_EQ (pulses (0, 4, 0), std::vector<int>{});
    EXPECT_EQ (pulses (5, 5, 2), (std::vector<int>{ 0, 1, 2, 3, 4 }));
    EXPECT_EQ (pulses (5, 9, 0), (std::vector<int>{ 0, 1, 2, 3, 4 }));
    EXPECT_EQ (pulses (200, 200, 0).size(), 64u) << "a stored length above 64 fills every step";
    EXPECT_EQ (pulses (3, 1, 70), (std::vector<int>{ 1 })) << "rotation wraps over the length";
}

TEST (Euclid, EveryLengthGetsExactlyItsPulsesFirstOnTheRotation)
{
    for (int length = 1; length <= 64; ++length)
        for (int count = 1; count < length; ++count)
            for (int rotation : { 0, 1, 5, 63 })
            {
                const auto on = pulses (length, count, rotation);
                ASSERT_EQ (static_cast<int> (on.size()), count) << length << " " << count << " " << rotation;
                EXPECT_TRUE (isEuclidPulse (rotation % length, length, count, rotation));
                // Adding length keeps the left side of % from going negative: step 0 with rotation
                // 5 and length 16 maps to step 11.
                for (int e = 0; e < length; ++e)
                    EXPECT_EQ (isEuclidPulse (e, length, count, rotation),
                               isEuclidPulse ((e - rotation % length + length) % length, length, count, 0))
                        << "a rotation shifts the pattern";
            }
}
