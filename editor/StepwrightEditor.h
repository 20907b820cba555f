#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class StepwrightProcessor;

namespace stwui
{
class Root;
}

// The editor window: a frame around one stwui::Root, which it scales uniformly to its width.
// The Root always measures 1280 x 760 in its own units.
class StepwrightEditor : public juce::AudioProcessorEditor, private juce::FocusChangeListener
{
public:
    explicit StepwrightEditor (StepwrightProcessor& processorToEdit);
    ~StepwrightEditor() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    StepwrightProcessor& processor; // outlives the editor
    std::unique_ptr<stwui::Root> root;

private:
    void focusLost (FocusChangeType cause) override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepwrightEditor)
};
