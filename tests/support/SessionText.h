#pragma once

// Edits the Session inside a saved state block, without the framework: the block's "session"
// property holds the Session's bytes in JUCE's base-64 text (the byte count, a ".", then one
// character of the alphabet below for every 6 bits, lowest bit first). Changing a bit changes one
// character, so the block keeps its length.

#include <cstddef>
#include <cstring>

namespace sessiontext
{
inline constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
inline constexpr size_t patternBytes = 8352;
inline constexpr size_t sceneStoredByte = 9 * patternBytes; // the 8 scene-stored flags follow the 9 patterns

// Sets bit `bit` (0..7) of Session byte `byteIndex` in the bytes of a state, wherever its session
// text lies in them. False when they hold no session text.
inline bool setSessionBit (unsigned char* bytes, size_t size, size_t byteIndex, int bit)
{
    static constexpr char prefix[] = "session=\"75184.";
    constexpr size_t prefixLength = sizeof (prefix) - 1;
    for (size_t at = 0; at + prefixLength <= size; ++at)
    {
        if (std::memcmp (bytes + at, prefix, prefixLength) != 0)
            continue;

        const size_t bitIndex = byteIndex * 8 + static_cast<size_t> (bit);
        const size_t character = at + prefixLength + bitIndex / 6;
        if (character >= size)
            return false;
        const char* found = std::strchr (alphabet, static_cast<char> (bytes[character]));
        if (found == nullptr || *found == 0)
            return false;
        const auto value = static_cast<size_t> (found - alphabet) | (size_t{ 1 } << (bitIndex % 6));
        bytes[character] = static_cast<unsigned char> (alphabet[value]);
        return true;
    }
    return false;
}

// Marks scene slot (0..7) as stored. In a new session the slot holds an empty pattern, so a switch
// to it changes the current pattern.
inline bool markSceneStored (unsigned char* bytes, size_t size, int slot)
{
    return setSessionBit (bytes, size, sceneStoredByte + static_cast<size_t> (slot), 0);
}
} // namespace sessiontext
