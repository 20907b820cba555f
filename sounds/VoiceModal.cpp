#include "sounds/Voice.h"

#include <juce_core/juce_core.h>

// Placeholder until this kind's synthesis lands: silent, and the note ends at once.
void Voice::renderModal (float* out, int32_t count) noexcept
{
    juce::ignoreUnused (out, count);
    active = false;
}
