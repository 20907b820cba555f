#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace stwui
{
// Runs paint with the clip narrowed to area and what lies right of it, and not at all when area
// lies outside the clip. A repaint of a few scattered cells arrives as a clip of many small
// rectangles, and the renderer cuts every shape against each of them: narrowed, a cell costs a
// cell. The clip keeps its right edge because the renderer trims the last pixel column of a shape
// that reaches the clip's outer right edge; kept there, a shape is drawn the same whatever part of
// the surface is repainted. area must hold every pixel that paint draws.
template <typename Paint>
void paintClippedTo (juce::Graphics& g, juce::Rectangle<int> area, Paint&& paint)
{
    if (!g.clipRegionIntersects (area))
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    if (g.reduceClipRegion (area.withRight (std::max (area.getRight(), g.getClipBounds().getRight()))))
        paint();
}

// The strip at a component's right edge beside area, which a repaint of area inside the component
// adds, so that the clip's outer right edge there is the component's own, as in a paint of the
// whole component (see paintClippedTo).
inline juce::Rectangle<int> rightEdgeStrip (const juce::Component& c, juce::Rectangle<int> area)
{
    return { c.getWidth() - 1, area.getY(), 1, area.getHeight() };
}
} // namespace stwui
