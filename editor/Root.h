#pragma once

#include "core/MusicTables.h"
#include "core/Session.h"
#include "editor/Controls.h"
#include "editor/Grid.h"
#include "editor/LaneView.h"
#include "editor/TrackList.h"
#include "editor/ViewState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

class StepwrightProcessor;

namespace stwui
{
// The whole editor surface, 1280 x 760 design units. Owns the view state, the three areas and
// every control, paints the fixed titles and the help line, and runs the editor's one timer,
// which follows the pattern and the engine and repaints only what changed.
class Root : public juce::Component, public juce::Timer
{
public:
    static constexpr int designWidth = 1280, designHeight = 760;
    static constexpr int tickIntervalMs = 33;
    static constexpr uint32_t statusShowMs = 3500;

    explicit Root (StepwrightProcessor& processor);
    ~Root() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    // PLAY and the space bar: flips the internal run switch, first telling the user when a
    // stopped host with SYNC on will not follow it.
    void togglePlay();

    // Sets the palette and repaints every open editor.
    static void applyLook (bool dark);

    // Every Root that exists, in creation order. Message thread.
    static juce::Array<Root*>& liveRoots();

    ViewState view;
    TrackList trackList;
    Grid grid;
    LaneView laneView;
    juce::OwnedArray<juce::Component> controls; // every control, in creation order
    juce::Array<Refreshable*> refreshables;     // the same controls, not owning
    Pattern lastSnapshot{};                     // snapshot at the last full redraw
    int32_t lastSelectedTrack = -1;
    int32_t lastVisibleSteps = 0;
    int32_t lastSessionVersion = -1;
    int32_t lastTriggerCount[trackCount]{}; // note counters seen at the last tick
    juce::String helpText;

private:
    // Creates the 39 controls and adds the three areas, in layout order (RootLayout.cpp).
    void buildLayout();

    Val& addVal (const juce::String& label, juce::Rectangle<int> bounds, float minimum, float maximum,
                 float defaultValue, std::function<float()> getValue, std::function<void (float)> setValue,
                 std::function<juce::String (float)> format, const juce::String& help);
    Pick& addPick (const juce::String& label, juce::Rectangle<int> bounds,
                   std::function<juce::StringArray()> getChoices, std::function<int()> getIndex,
                   std::function<void (int)> setIndex, const juce::String& help);
    Pick& addParamPick (const juce::String& label, const char* parameterId, const juce::StringArray& choices,
                        juce::Rectangle<int> bounds, const juce::String& help);
    KeyStrip& addKeyStrip (juce::Rectangle<int> bounds);

    // Registers a new control: owned by controls, the next child (in front), placed, visible,
    // and refreshed on every tick.
    template <typename Control>
    Control& addControl (std::unique_ptr<Control> control, juce::Rectangle<int> bounds)
    {
        auto& added = *control;
        addAndMakeVisible (added);
        added.setBounds (bounds);
        controls.add (control.release());
        refreshables.add (&added);
        return added;
    }

    // Makes an area visible as the next child, at its bounds.
    void addArea (juce::Component& area, juce::Rectangle<int> bounds);

    JUCE_DECLARE_NON_COPYABLE (Root)
};
} // namespace stwui
