#include "core/MusicTables.h"

#include <algorithm>

namespace
{
enum class Direction : uint8_t
{
    forward = 0,
    reverse = 1,
    pingPong = 2,
    random = 3
};

// Non-negative remainder for a positive modulus.
int wrap (int x, int modulus)
{
    return ((x % modulus) + modulus) % modulus;
}

bool inScale (int pitch, int root, uint16_t mask)
{
    return (mask >> wrap (pitch - root, 12)) & 1u;
}
} // namespace

int directionStepIndex (uint8_t direction, uint8_t length, int stepNumber, int track)
{
    const int len = std::clamp (static_cast<int> (length), 1, maxSteps);
    const int n = std::max (stepNumber, 0);

    switch (static_cast<Direction> (direction))
    {
    case Direction::reverse:
        return len - 1 - n % len;
    case Direction::pingPong:
    {
        const int period = std::max (2 * len - 2, 1);
        const int t = n % period;
        return t < len ? t : period - t;
    }
    case Direction::random:
    {
        // 7919: a prime that spreads the tracks apart in the hash input.
        const uint32_t sum = static_cast<uint32_t> (track) * 7919u + randomDirectionSalt;
        return static_cast<int> (counterHash (static_cast<uint32_t> (n), sum) % static_cast<uint32_t> (len));
    }
    case Direction::forward:
    default: // and any other stored byte
        return n % len;
    }
}

int keyPitch (int note, int transpose, int root, uint16_t scaleMask, int moves)
{
    const uint16_t mask = (scaleMask & chromaticScaleMask) != 0 ? scaleMask : chromaticScaleMask;

    int p = note + transpose;
    while (!inScale (p, root, mask))
        ++p;

    // Clamping happens only at the end, so once the walk has left 0..127 in its own direction
    // the result is fixed: stop there, which keeps the work bounded for any `moves`.
    const int direction = moves > 0 ? 1 : -1;
    for (int64_t remaining = moves > 0 ? int64_t (moves) : -int64_t (moves); remaining > 0; --remaining)
    {
        if ((direction > 0 && p > 127) || (direction < 0 && p < 0))
            break;
        do
            p += direction;
        while (!inScale (p, root, mask));
    }

    return std::clamp (p, 0, 127);
}
