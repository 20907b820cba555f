#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

// How a host may size the editor, read from the editor itself: whether it is resizable and, through
// its bounds constrainer, its size limits and fixed aspect ratio. Works for whatever editor the
// processor makes. Message thread.
struct EditorResizeHints
{
    bool canResizeHorizontally = false;
    bool canResizeVertically = false;
    bool preservesAspectRatio = false;
    uint32_t aspectRatioWidth = 0; // with aspectRatioHeight, the ratio in lowest terms
    uint32_t aspectRatioHeight = 0;
};

EditorResizeHints resizeHintsOf (const juce::AudioProcessorEditor& editor);

// The size nearest to the one asked for that the editor accepts: its own size when it is not
// resizable, else the asked size within its limits and at its aspect ratio.
juce::Point<int> acceptedEditorSize (const juce::AudioProcessorEditor& editor, int width, int height);
