#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

struct ViewState;

namespace stwui
{
// What the Root calls on every control at every tick: re-read the bound value, remember what
// will be painted and repaint only when that changed.
class Refreshable
{
public:
    virtual ~Refreshable() = default;
    virtual void refresh() = 0;
};

// A caption over a formatted number that the user drags, wheels or double-clicks.
class Val : public juce::Component, public Refreshable
{
public:
    Val (juce::String labelText, float minimum, float maximum, float defaultVal,
         std::function<float()> getter, std::function<void (float)> setter,
         std::function<juce::String (float)> formatter, const juce::String& help);
    ~Val() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void refresh() override;

    juce::String label;
    juce::String text; // the formatted value last painted
    float minValue;
    float maxValue;
    float defaultValue;
    float dragStart = 0.0f; // bound value at the last mouse down
    std::function<float()> getValue;
    std::function<void (float)> setValue;
    std::function<juce::String (float)> format;
};

// A button that can be lit. Every callback may be left empty.
class Tog : public juce::Component, public Refreshable
{
public:
    Tog (const juce::String& labelText, const juce::String& help);
    ~Tog() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void refresh() override;

    std::function<void (const juce::MouseEvent&)> onClick; // run on mouse down, any button
    std::function<bool()> isOn;                            // empty: never lit
    std::function<juce::String()> getLabel;                // set: replaces label at every refresh
    bool redWhenOn = false;
    juce::String label;
    bool on = false;
    bool pressed = false;
};

// A caption over the current choice of a list; a click opens the list as a menu.
class Pick : public juce::Component, public Refreshable
{
public:
    Pick (juce::String labelText, std::function<juce::StringArray()> choices,
          std::function<int()> indexGetter, std::function<void (int)> indexSetter, const juce::String& help);
    ~Pick() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void refresh() override;

    // The menu a click opens: one item per non-empty choice, with id index + 1, the current one ticked.
    juce::PopupMenu makeMenu() const;

    juce::String label;
    juce::String text; // the choice last painted
    std::function<juce::StringArray()> getChoices;
    std::function<int()> getIndex;
    std::function<void (int)> setIndex;
};

// The twelve keys of the scale from the root; a click turns the shown scale into a custom one
// with that note flipped.
class KeyStrip : public juce::Component, public Refreshable
{
public:
    explicit KeyStrip (ViewState* viewState);
    ~KeyStrip() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void refresh() override;

    ViewState* view;
    uint16_t mask = 0; // the 12-bit scale mask last painted
    int root = 0;      // the root note (0..11) last painted: it decides which keys are black
};
} // namespace stwui
