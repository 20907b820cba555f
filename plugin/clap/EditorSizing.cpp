/*
 * Turns a JUCE editor's resize rules into answers for a host. One function reports which
 * directions can change and the aspect ratio as whole numbers; the other runs a proposed size
 * through the editor's own constrainer. Neither resizes the editor.
 */
#include "plugin/clap/EditorSizing.h"

#include <cmath>
#include <numeric>

namespace
{
constexpr int ratioDenominator =
    10000; // an aspect ratio the editor's size does not show is kept to 4 decimals

const juce::ComponentBoundsConstrainer* constrainerOf (const juce::AudioProcessorEditor& editor)
{
    // JUCE's getter is not const; the cast is needed just to call it.
    return const_cast<juce::AudioProcessorEditor&> (editor).getConstrainer();
}
} // namespace

EditorResizeHints resizeHintsOf (const juce::AudioProcessorEditor& editor)
{
    EditorResizeHints hints;
    if (!editor.isResizable())
        return hints;

    const auto* constrainer = constrainerOf (editor);
    // Without a constrainer there are no limits; equal minimum and maximum fix that direction.
    hints.canResizeHorizontally =
        constrainer == nullptr || constrainer->getMinimumWidth() < constrainer->getMaximumWidth();
    hints.canResizeVertically =
        constrainer == nullptr || constrainer->getMinimumHeight() < constrainer->getMaximumHeight();

    const auto ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;
    if (ratio > 0.0)
    {
        hints.preservesAspectRatio = true;
        // The editor's own size names the ratio exactly when it is at that ratio (1280 x 760 is 32:19).
        auto width = editor.getWidth(), height = editor.getHeight();
        // Otherwise the ratio is scaled up: 1.6 becomes 16000:10000, then 8:5.
        if (height <= 0 || std::abs (width / static_cast<double> (height) - ratio) > 1.0e-6)
            width = juce::roundToInt (ratio * ratioDenominator), height = ratioDenominator;
        const auto divisor = std::max (1, std::gcd (width, height));
        hints.aspectRatioWidth = static_cast<uint32_t> (width / divisor);
        hints.aspectRatioHeight = static_cast<uint32_t> (height / divisor);
    }
    return hints;
}

juce::Point<int> acceptedEditorSize (const juce::AudioProcessorEditor& editor, int width, int height)
{
    if (!editor.isResizable())
        return { editor.getWidth(), editor.getHeight() };

    juce::Rectangle<int> bounds (std::max (1, width), std::max (1, height));
    // The flags say that the bottom and right edges move, as when dragging that corner, so the
    // ratio is applied accordingly.
    if (auto* constrainer = const_cast<juce::ComponentBoundsConstrainer*> (constrainerOf (editor)))
        constrainer->checkBounds (bounds, editor.getLocalBounds(), {}, false, false, true, true);
    return { bounds.getWidth(), bounds.getHeight() };
}
