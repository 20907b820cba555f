#pragma once

// The controls of the editor surface by their place in the layout, and the user's gestures on
// them, for the action tests.

#include "EditorTestSupport.h"

#include "editor/Actions.h"
#include "editor/Controls.h"

#include <cstring>

namespace actionstest
{
// Positions (1-based) among the Root's 39 controls.
enum Control : int
{
    play = 1,
    record = 2,
    tempo = 3,
    syncToggle = 4,
    swing = 5,
    transpose = 10,
    midiKeys = 11,
    soundsToggle = 12,
    firstScene = 14,
    look = 22,
    exportMidi = 23,
    clearAll = 24,
    newSession = 25,
    firstLaneTab = 26,
    pulses = 32,
    rotate = 33,
    repeats = 34,
    sound = 35,
    level = 36,
    newNotes = 37,
    humanize = 38,
    clearTrack = 39
};

// Counts the host gestures and value changes of every parameter, and whether the session lock
// was held while a parameter was written (it never may be).
class ParameterWatch : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterWatch (StepwrightProcessor& watched);
    ~ParameterWatch() override;

    int gestures (const juce::String& parameterId) const;
    int changes (const juce::String& parameterId) const;
    int totalChanges() const;
    int writesUnderSessionLock() const { return writesUnderLock; }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    int indexOf (const juce::String& parameterId) const;

    StepwrightProcessor& processor;
    juce::Array<int> gestureCounts, changeCounts;
    int writesUnderLock = 0;
};

inline bool patternsEqual (const Pattern& a, const Pattern& b)
{
    return std::memcmp (&a, &b, sizeof (Pattern)) == 0;
}

class ActionsFixture : public editortest::EditorFixture
{
protected:
    void SetUp() override { makeRoot(); }

    template <typename ControlType>
    ControlType& control (int position)
    {
        auto* found = dynamic_cast<ControlType*> (root->controls[position - 1]);
        if (found == nullptr)
            throw std::runtime_error ("control " + std::to_string (position) +
                                      " is not of the expected class");
        return *found;
    }
    stwui::Tog& tog (int position) { return control<stwui::Tog> (position); }
    stwui::Val& val (int position) { return control<stwui::Val> (position); }
    stwui::Pick& pick (int position) { return control<stwui::Pick> (position); }

    // A press and release in the middle of the control.
    static void
    click (juce::Component& component,
           juce::ModifierKeys buttons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    static void rightClick (juce::Component& component)
    {
        click (component, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    }
    // A vertical drag from the middle by dy pixels (negative: up).
    static void drag (juce::Component& component, float dy, juce::ModifierKeys extra = {});
    // One wheel notch; deltaY above 0 is up.
    static void wheel (juce::Component& component, float deltaY);
    // The Pick's menu answering with the item of this choice index.
    static void choose (stwui::Pick& pick, int index) { stwui::onPickMenu (&pick) (index + 1); }

    Session sessionCopy();
    void selectTrack (int track) { processor->engine.selectedTrack.store (track); }
    // Blocks with the transport running on the internal play switch.
    void startInternalTransport();
    juce::MidiBuffer processOneBlock (juce::AudioBuffer<float>& audio);
};
} // namespace actionstest
