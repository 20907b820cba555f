#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Collects the repaint requests that reach a component, as a window's peer would: JUCE asks a
// component's cached image to invalidate on each request, its own and those its children pass
// up. Installed with setCachedComponentImage, which hands the component its ownership.
namespace repaints
{
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c)
        : owner (c)
    {
    }
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        areas.add (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& owner;
    juce::Array<juce::Rectangle<int>> areas; // in the component's coordinates, one per request
};
} // namespace repaints
