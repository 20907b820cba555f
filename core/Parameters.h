#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The 42 host-automatable parameters: ten globals, then a mute switch and a level per track.
// Values are plain (denormalised): a switch reads 0 or 1, a choice its index, "tempo" its BPM,
// percent parameters 0..100.

namespace ParameterIds
{
inline constexpr const char* swing = "swing";
inline constexpr const char* style = "style";
inline constexpr const char* root = "root";
inline constexpr const char* scale = "scale";
inline constexpr const char* transpose = "transpose";
inline constexpr const char* tempo = "tempo";
inline constexpr const char* volume = "volume";
inline constexpr const char* sounds = "sounds";
inline constexpr const char* sync = "sync";
inline constexpr const char* midi = "midi";

// trackNumber counts from 1: muteId (1) is "mute1", levelId (16) is "level16".
juce::String muteId (int trackNumber);
juce::String levelId (int trackNumber);
} // namespace ParameterIds

inline constexpr int numParameters = 42;
inline constexpr int numGlobalParameters = 10;

// Parameters read as percent (0..100) are used scaled by this.
inline constexpr float percentScale = 0.01f;

// The layout in host order: the ten globals, the 16 mutes, the 16 levels.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Value-to-text of the percent parameters: the rounded value followed by "%"; the length limit is ignored.
juce::String percentText (float value, int maximumStringLength);
