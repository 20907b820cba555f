#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

// A state block around any text, framed as juce::AudioProcessor::copyXmlToBinary frames its XML:
// the magic "VC2!", the text's length (4 bytes, little-endian), the text, a zero byte. Shared by
// the tests, the fuzz seeds and the benchmarks, which build blocks no processor would write.
inline juce::MemoryBlock blockOfText (const std::string& text)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = static_cast<uint32_t> (text.size());
    const uint8_t lengthField[] = { static_cast<uint8_t> (length), static_cast<uint8_t> (length >> 8),
                                    static_cast<uint8_t> (length >> 16), static_cast<uint8_t> (length >> 24) };
    block.append (lengthField, 4);
    block.append (text.c_str(), text.size() + 1);
    return block;
}
