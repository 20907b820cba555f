#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace editortest
{
// Equal but for the rounding of one blend step in the renderer: what a translucent fill or mark
// over a known colour paints.
inline bool sameColour (juce::Colour a, juce::Colour b)
{
    const auto near = [] (juce::uint8 p, juce::uint8 q) { return std::abs ((int)p - (int)q) <= 1; };
    return near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen()) &&
           near (a.getBlue(), b.getBlue()) && a.getAlpha() == b.getAlpha();
}
} // namespace editortest
