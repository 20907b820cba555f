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

// Repaints the areas of c, joined where they meet, and beside them the strip at c's right edge,
// so that the clip's outer right edge there is c's own, as in a paint of the whole of c (see
// paintClippedTo).
inline void repaintAll (juce::Component& c, juce::RectangleList<int> areas)
{
    if (areas.isEmpty())
        return;
    areas.consolidate();
    for (const auto& area : areas)
        c.repaint (area);
    const auto rows = areas.getBounds();
    c.repaint ({ c.getWidth() - 1, rows.getY(), 1, rows.getHeight() });
}
} // namespace stwui
