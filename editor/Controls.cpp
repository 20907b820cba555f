#include "editor/Controls.h"

#include "editor/ViewState.h"

namespace stwui
{
Val::Val (juce::String labelText, float minimum, float maximum, float defaultVal,
          std::function<float()> getter, std::function<void (float)> setter,
          std::function<juce::String (float)> formatter, const juce::String& help)
    : label (std::move (labelText))
    , minValue (minimum)
    , maxValue (maximum)
    , defaultValue (defaultVal)
    , getValue (std::move (getter))
    , setValue (std::move (setter))
    , format (std::move (formatter))
{
    getProperties().set ("help", help);
}
Val::~Val() = default;
void Val::mouseDown (const juce::MouseEvent&) {}
void Val::mouseDrag (const juce::MouseEvent&) {}
void Val::mouseDoubleClick (const juce::MouseEvent&) {}
void Val::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) {}
void Val::paint (juce::Graphics&) {}
void Val::refresh() {}

Tog::Tog (const juce::String& labelText, const juce::String& help)
    : label (labelText)
{
    getProperties().set ("help", help);
}
Tog::~Tog() = default;
void Tog::mouseDown (const juce::MouseEvent&) {}
void Tog::mouseUp (const juce::MouseEvent&) {}
void Tog::paint (juce::Graphics&) {}
void Tog::refresh() {}

Pick::Pick (juce::String labelText, std::function<juce::StringArray()> choices,
            std::function<int()> indexGetter, std::function<void (int)> indexSetter, const juce::String& help)
    : label (std::move (labelText))
    , getChoices (std::move (choices))
    , getIndex (std::move (indexGetter))
    , setIndex (std::move (indexSetter))
{
    getProperties().set ("help", help);
}
Pick::~Pick() = default;
void Pick::mouseDown (const juce::MouseEvent&) {}
void Pick::paint (juce::Graphics&) {}
void Pick::refresh() {}

KeyStrip::KeyStrip (ViewState* viewState)
    : view (viewState)
{
}
KeyStrip::~KeyStrip() = default;
void KeyStrip::mouseDown (const juce::MouseEvent&) {}
void KeyStrip::paint (juce::Graphics&) {}
void KeyStrip::refresh() {}
} // namespace stwui
