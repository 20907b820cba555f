#include "editor/StepwrightEditor.h"

#include "core/StepwrightProcessor.h"
#include "editor/Palette.h"
#include "editor/Root.h"

namespace
{
constexpr int minimumWidth = 960, minimumHeight = 570;
constexpr int maximumWidth = 2240, maximumHeight = 1330;
constexpr int spaceKey = ' ';
constexpr int designWidth = stwui::Root::designWidth, designHeight = stwui::Root::designHeight;

bool lookFileSaysDark()
{
    return getLookFile().loadFileAsString().trim() == "dark";
}
} // namespace

// Lives here rather than in core/, so that the sequencer core never includes editor code.
juce::AudioProcessorEditor* StepwrightProcessor::createEditor()
{
    return new StepwrightEditor (*this);
}

StepwrightEditor::StepwrightEditor (StepwrightProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , processor (processorToEdit)
{
    setPalette (lookFileSaysDark());
    root = std::make_unique<stwui::Root> (processor);
    addAndMakeVisible (*root);
    setWantsKeyboardFocus (true);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (static_cast<double> (designWidth) / designHeight);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (designWidth, designHeight);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

StepwrightEditor::~StepwrightEditor()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    root.reset();
}

// A top-level window takes the keyboard focus itself whenever the window system activates it
// (the standalone program's window does), and keys sent to it never reach the editor inside.
// The editor takes the focus on, so that space plays without a click into the window first.
void StepwrightEditor::globalFocusChanged (juce::Component* focusedComponent)
{
    if (focusedComponent != nullptr && focusedComponent != this && focusedComponent == getTopLevelComponent())
        grabKeyboardFocus();
}

// The same when the window takes the focus from the editor, as it does when it is activated again
// after a dialog: at once, since the focus listener above hears of it only later, and a key
// pressed in between would go to the window.
void StepwrightEditor::focusLost (FocusChangeType)
{
    auto* window = getTopLevelComponent();
    if (window != this && getCurrentlyFocusedComponent() == window)
        grabKeyboardFocus();
}

void StepwrightEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

bool StepwrightEditor::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    if (key.getKeyCode() != spaceKey || modifiers.isShiftDown() || modifiers.isCtrlDown() ||
        modifiers.isAltDown())
        return false;

    root->togglePlay();
    return true;
}

void StepwrightEditor::resized()
{
    if (root == nullptr)
        return;

    const float scale = static_cast<float> (getWidth()) / static_cast<float> (designWidth);
    root->setTransform (juce::AffineTransform::scale (scale));
}
