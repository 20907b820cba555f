#pragma once

// The state blocks that both plug-in host tests hand to their plug-in, built from one block the
// processor saved, with the verdict every client must give: the VST3 and the CLAP take exactly
// the blocks the processor's one load rule takes. Plain bytes, no JUCE: the CLAP host speaks
// only the C ABI.

#include <cstdint>
#include <string>
#include <vector>

namespace stateblocks
{
using Bytes = std::vector<unsigned char>;

// The processor's bound on a block, whichever client hands it over.
constexpr size_t maxStateBytes = 1u << 20;

struct Case
{
    const char* what;
    Bytes bytes;
    bool taken; // restores what the saved block holds; otherwise nothing changes
};

inline uint32_t lengthField (const Bytes& block)
{
    return block[4] | block[5] << 8 | block[6] << 16 | static_cast<uint32_t> (block[7]) << 24;
}

inline Bytes withLengthField (Bytes block, uint32_t length)
{
    for (size_t i = 0; i < 4; ++i)
        block[4 + i] = static_cast<unsigned char> (length >> (8 * i));
    return block;
}

inline Bytes grownTo (Bytes block, size_t size)
{
    block.resize (size, ' ');
    return block;
}

// saved: a whole block the processor wrote ("VC2!", n, n bytes of text, a zero byte).
inline std::vector<Case> cases (const Bytes& saved)
{
    const std::string text (saved.begin(), saved.end());
    const auto cutAfter = [&] (const std::string& what)
    {
        const auto at = text.find (what);
        return at == std::string::npos
                   ? Bytes()
                   : Bytes (saved.begin(), saved.begin() + static_cast<long> (at + what.size()));
    };
    Bytes followed = saved;
    const std::string other = "other data after the block";
    followed.insert (followed.end(), other.begin(), other.end());
    Bytes badMagic = saved;
    badMagic[2] = '3';

    return {
        { "the exact block", saved, true },
        { "a length counting its closing zero byte", withLengthField (saved, lengthField (saved) + 1), true },
        { "a length past the end of the block", withLengthField (saved, 0x7FFFFFFF), true },
        { "followed by other data", followed, true },
        { "without its closing zero byte", Bytes (saved.begin(), saved.end() - 1), true },
        { "grown to the bound", grownTo (saved, maxStateBytes), true },
        { "grown one byte past the bound", grownTo (saved, maxStateBytes + 1), false },
        { "cut inside the root's opening tag", cutAfter ("sessionBytes=\"75184\""), false },
        { "cut after the first parameter", cutAfter ("/>"), false },
        { "cut to half", Bytes (saved.begin(), saved.begin() + static_cast<long> (saved.size() / 2)), false },
        { "cut inside its closing tag", Bytes (saved.begin(), saved.end() - 4), false },
        { "a bad magic", badMagic, false },
        { "a length of zero", withLengthField (saved, 0), false },
        { "the header alone", Bytes (saved.begin(), saved.begin() + 8), false },
        { "empty", Bytes(), false },
    };
}
} // namespace stateblocks
