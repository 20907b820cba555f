/*
 * Places the three areas at fixed bounds in design units and wraps the construction of controls.
 * The factories end in addControl, which takes ownership, so the references they return stay valid
 * while the Root keeps the control.
 */
#include "editor/Root.h"

namespace stwui
{
// The layout table. Until the controls arrive, only the three areas stand at their bounds.
void Root::buildLayout()
{
    // The list and grid share top and height so their rows can line up; the grid and lane view
    // share left edge and width.
    addArea (trackList, { 10, 82, 320, 480 });
    addArea (grid, { 334, 82, 936, 480 });
    addArea (laneView, { 334, 594, 936, 110 });
}

Val& Root::addVal (const juce::String& label, juce::Rectangle<int> bounds, float minimum, float maximum,
                   float defaultValue, std::function<float()> getValue, std::function<void (float)> setValue,
                   std::function<juce::String (float)> format, const juce::String& help)
{
    // The callbacks arrive by value and are moved on, which avoids copying their captures.
    return addControl (std::make_unique<Val> (label, minimum, maximum, defaultValue, std::move (getValue),
                                              std::move (setValue), std::move (format), help),
                       bounds);
}

Pick& Root::addPick (const juce::String& label, juce::Rectangle<int> bounds,
                     std::function<juce::StringArray()> getChoices, std::function<int()> getIndex,
                     std::function<void (int)> setIndex, const juce::String& help)
{
    return addControl (std::make_unique<Pick> (label, std::move (getChoices), std::move (getIndex),
                                               std::move (setIndex), help),
                       bounds);
}

Pick& Root::addParamPick (const juce::String& label, const char*, const juce::StringArray& choices,
                          juce::Rectangle<int> bounds, const juce::String& help)
{
    return addPick (
        label, bounds, [choices] { return choices; }, [] { return 0; }, [] (int) {}, help);
}

KeyStrip& Root::addKeyStrip (juce::Rectangle<int> bounds)
{
    // Passing view's address is sound because controls is declared after view and so is destroyed
    // before it.
    return addControl (std::make_unique<KeyStrip> (&view), bounds);
}
} // namespace stwui
