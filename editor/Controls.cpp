#include "editor/Controls.h"

#include "core/CustomScaleMask.h"
#include "core/MusicTables.h"
#include "core/Parameters.h"
#include "core/StepwrightProcessor.h"
#include "editor/Actions.h"
#include "editor/Palette.h"
#include "editor/ViewState.h"

#include <algorithm>

namespace stwui
{
namespace
{
constexpr float faceCorner = 4.0f;
constexpr float captionShare = 0.42f; // of the inner height; the value takes the rest
constexpr float dragPixelsForRange = 150.0f, fineDragPixelsForRange = 600.0f;
// Value change per pixel, a floor that keeps narrow ranges quick to drag: a range of 1 would move
// 1/150 a pixel, but at 0.02 it is crossed in 50 pixels, with or without Shift.
constexpr float minimumDragStep = 0.02f;
constexpr float pressedDarkening = 0.1f;
constexpr int maximumMenuColumns = 3;

// The bounds less one pixel on every side, where every control paints.
juce::Rectangle<float> innerArea (const juce::Component& c)
{
    // Clamped at zero because a control under two pixels wide or high, such as one not yet laid
    // out, would otherwise get a negative size.
    return { 1.0f, 1.0f, static_cast<float> (std::max (c.getWidth() - 2, 0)),
             static_cast<float> (std::max (c.getHeight() - 2, 0)) };
}

// Shares captionShare with valueArea, so the two split the inner height without gap or overlap: of
// 28 pixels the caption gets 11.76 and the value 16.24.
juce::Rectangle<float> captionArea (juce::Rectangle<float> inner)
{
    return inner.withHeight (captionShare * inner.getHeight());
}

juce::Rectangle<float> valueArea (juce::Rectangle<float> inner)
{
    return inner.withTrimmedTop (captionShare * inner.getHeight());
}

// The face and caption shared by Val and Pick.
void paintCaptionedFace (juce::Graphics& g, juce::Rectangle<float> inner, const juce::String& caption)
{
    g.setColour (Palette::face);
    g.fillRoundedRectangle (inner, faceCorner);
    g.setColour (Palette::dimText);
    g.setFont (uiFont (9.5f, juce::Font::bold));
    g.drawText (caption, captionArea (inner), juce::Justification::centredBottom, false);
}
} // namespace

//==============================================================================================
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
    // Kept in the component's property set rather than a member, so code that holds just a
    // juce::Component can read it.
    getProperties().set ("help", help);
}

Val::~Val() = default;

void Val::mouseDown (const juce::MouseEvent&)
{
    // Every move of the drag is measured from this value and not from the previous move, so
    // rounding in the bound value cannot add up along the way.
    dragStart = getValue();
}

void Val::mouseDrag (const juce::MouseEvent& event)
{
    const float pixelsForRange = event.mods.isShiftDown() ? fineDragPixelsForRange : dragPixelsForRange;
    // A range of 40 to 240 moves 200 / 150 = 1.33 a pixel, or 0.33 with Shift.
    const float step = std::max (minimumDragStep, (maxValue - minValue) / pixelsForRange);
    const auto dy = static_cast<float> (event.getDistanceFromDragStartY());
    // Screen y grows downwards, so dragging up makes dy negative and raises the value: 30 pixels
    // up at 1.33 a pixel adds 40.
    setValue (juce::jlimit (minValue, maxValue, dragStart - dy * step));
    refresh();
}

void Val::mouseDoubleClick (const juce::MouseEvent&)
{
    setValue (defaultValue);
    refresh();
}

void Val::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // One notch is one unit whatever the range; a purely sideways wheel (delta 0) counts as down.
    const float direction = wheel.deltaY > 0.0f ? 1.0f : -1.0f;
    setValue (juce::jlimit (minValue, maxValue, getValue() + direction));
    refresh();
}

void Val::paint (juce::Graphics& g)
{
    const auto inner = innerArea (*this);
    paintCaptionedFace (g, inner, label);
    g.setColour (Palette::valueText);
    g.setFont (uiFont (13.0f, juce::Font::bold));
    g.drawText (text, valueArea (inner), juce::Justification::centred, false);
}

void Val::refresh()
{
    // The formatted strings are compared, not the numbers, so a change too small to alter the text
    // costs no repaint.
    const auto shown = format (getValue());
    if (shown != text)
    {
        text = shown;
        repaint();
    }
}

//==============================================================================================
Tog::Tog (const juce::String& labelText, const juce::String& help)
    : label (labelText)
{
    getProperties().set ("help", help);
}

Tog::~Tog() = default;

// The action runs on the press, not on the release. It leaves the lit state alone, which follows
// isOn at the next refresh.
void Tog::mouseDown (const juce::MouseEvent& event)
{
    pressed = true;
    repaint();
    if (onClick)
        onClick (event);
}

void Tog::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void Tog::paint (juce::Graphics& g)
{
    const auto inner = innerArea (*this);
    // Lit wins over pressed: a button that is on keeps its red or accent face while held, and an
    // unlit one darkens.
    const auto faceColour = on        ? (redWhenOn ? Palette::red : Palette::accent)
                            : pressed ? Palette::face.darker (pressedDarkening)
                                      : Palette::face;
    g.setColour (faceColour);
    g.fillRoundedRectangle (inner, faceCorner);
    g.setColour (on ? juce::Colours::white : Palette::text);
    g.setFont (uiFont (11.0f, juce::Font::bold));
    g.drawText (label, inner, juce::Justification::centred, false);
}

void Tog::refresh()
{
    // Calling an empty std::function throws, so both optional callbacks are tested first. Without
    // getLabel the label is compared with itself and cannot cause a repaint.
    const bool newOn = isOn ? isOn() : false;
    auto newLabel = getLabel ? getLabel() : label;
    if (newOn != on || newLabel != label)
    {
        on = newOn;
        label = std::move (newLabel);
        repaint();
    }
}

//==============================================================================================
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

// Choices "A", "" and "C" give items with ids 1 and 3. Ids start at 1 because a PopupMenu reports
// 0 when it is dismissed.
juce::PopupMenu Pick::makeMenu() const
{
    const auto choices = getChoices();
    const int current = getIndex();
    juce::PopupMenu menu;
    // Empty choices are left out without renumbering: an item's id is always its index + 1.
    for (int i = 0; i < choices.size(); ++i)
        if (choices[i].isNotEmpty())
            menu.addItem (i + 1, choices[i], true, i == current);
    return menu;
}

void Pick::mouseDown (const juce::MouseEvent&)
{
    const auto options =
        juce::PopupMenu::Options().withTargetComponent (this).withMaximumNumColumns (maximumMenuColumns);
    // The call returns while the menu is still open, so the control may be deleted before the
    // result arrives; the SafePointer then turns null instead of dangling.
    makeMenu().showMenuAsync (options, onPickMenu (juce::Component::SafePointer<Pick> (this)));
}

void Pick::paint (juce::Graphics& g)
{
    const auto inner = innerArea (*this);
    paintCaptionedFace (g, inner, label);
    const auto area = valueArea (inner);
    g.setColour (Palette::text);
    g.setFont (uiFont (12.0f, juce::Font::bold));
    // Starting at 4 with the inner width less 6 leaves 4 pixels free on both sides of the control;
    // longer text ends in an ellipsis.
    g.drawText (text, area.withX (4.0f).withWidth (std::max (inner.getWidth() - 6.0f, 0.0f)),
                juce::Justification::centred, true);
}

void Pick::refresh()
{
    const auto choices = getChoices();
    // An index outside the list shows the nearest choice. The inner max keeps the upper limit from
    // falling to -1 when the list is empty.
    const int shown = juce::jlimit (0, std::max (0, choices.size() - 1), getIndex());
    const auto choice = choices.isEmpty() ? juce::String() : choices[shown];
    if (choice != text)
    {
        text = choice;
        repaint();
    }
}

//==============================================================================================
namespace
{
constexpr uint16_t twelveKeys = 0x0fff;
// Indexed by semitones above C, not above the scale's root.
constexpr bool blackKey[12]{ false, true, false, true, false, false, true, false, true, false, true, false };
constexpr float keyCorner = 2.0f;
constexpr juce::uint8 rootKeyAlpha = 255, scaleKeyAlpha = 140;
} // namespace

KeyStrip::KeyStrip (ViewState* viewState)
    : view (viewState)
{
}

KeyStrip::~KeyStrip() = default;

void KeyStrip::mouseDown (const juce::MouseEvent& event)
{
    auto& processor = *view->processor;
    const int key = juce::jlimit (0, 11, (event.x * 12) / std::max (getWidth(), 1));
    // From the mask on display, so a fixed scale becomes a custom one with one note changed; the
    // root always stays in.
    const auto newMask = static_cast<uint16_t> ((mask ^ (1u << key)) | 1u);
    bool changed = false;
    {
        const juce::SpinLock::ScopedLockType lock (processor.engine.sessionLock);
        changed = loadCustomScaleMask (*processor.session) != newMask;
        storeCustomScaleMask (*processor.session, newMask);
    }
    if (changed)
        processor.engine.noteSessionChanged();
    processor.setParameterValue (ParameterIds::scale, static_cast<float> (customScaleIndex));
    refresh();
}

void KeyStrip::paint (juce::Graphics& g)
{
    const float keyWidth = static_cast<float> (getWidth()) / 12.0f;
    for (int i = 0; i < 12; ++i)
    {
        const bool black = blackKey[static_cast<size_t> ((i + root) % 12)];
        const juce::Rectangle<float> key (static_cast<float> (i) * keyWidth + 1.0f, black ? 2.0f : 8.0f,
                                          keyWidth - 2.0f, static_cast<float> (getHeight() - 10));
        const bool inScale = (mask >> i) & 1u;
        g.setColour (inScale ? Palette::accent.withAlpha (i == 0 ? rootKeyAlpha : scaleKeyAlpha)
                             : Palette::face);
        g.fillRoundedRectangle (key, keyCorner);
    }
}

void KeyStrip::refresh()
{
    const auto& processor = *view->processor;
    uint16_t customMask = 0;
    {
        const juce::SpinLock::ScopedLockType lock (processor.engine.sessionLock);
        customMask = loadCustomScaleMask (*processor.session);
    }
    const int scale = juce::roundToInt (processor.getParameterValue (ParameterIds::scale));
    auto shown = scale == customScaleIndex ? static_cast<uint16_t> (customMask & twelveKeys)
                                           : scaleMasks[static_cast<size_t> (juce::jlimit (0, 12, scale))];
    if (shown == 0)
        shown = twelveKeys; // an empty mask plays every note
    const int rootValue = juce::roundToInt (processor.getParameterValue (ParameterIds::root));
    const int shownRoot = (rootValue % 12 + 12) % 12;
    if (shown != mask || shownRoot != root)
    {
        mask = shown;
        root = shownRoot;
        repaint();
    }
}
} // namespace stwui
