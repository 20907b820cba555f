#pragma once

#include <juce_graphics/juce_graphics.h>

namespace stwui
{
// Runs paint with the clip narrowed to area, and not at all when area lies outside the clip.
// A repaint of a few scattered cells arrives as a clip of many small rectangles, and the renderer
// cuts every shape against each of them: narrowed to the one part it can touch, a cell costs a
// cell. area must hold every pixel that paint draws.
template <typename Paint>
void paintClippedTo (juce::Graphics& g, juce::Rectangle<int> area, Paint&& paint)
{
    if (!g.clipRegionIntersects (area))
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    if (g.reduceClipRegion (area))
        paint();
}
} // namespace stwui
