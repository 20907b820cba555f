#pragma once

#include "core/BlockSettings.h"
#include "core/Session.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// The Standard MIDI File export: the first 8 bars of playback from song position 0, one file
// track per pattern track that plays in them, after a tempo track. Message thread.
// StepwrightProcessor::exportMidiFile (defined in MidiExport.cpp) puts these together.

inline constexpr int exportTicksPerBeat = 960;
inline constexpr int exportBars = 8;

// The pattern as a type-1 file at 960 ticks per quarter note: a tempo track (bpm, at least 20,
// and 4/4), then for each track t with events, in order, a track named "Track " + (t + 1)
// holding its note-ons and note-offs.
juce::MidiFile makePatternMidiFile (const Pattern& pattern, const StepSettings& settings, double bpm);

// Writes the file as format 1 to a temporary file next to target and moves it over target only
// once every byte is known to be on disk. On failure the result is false and whatever target
// held before is left as it was.
bool writeMidiFileReplacing (const juce::MidiFile& midiFile, const juce::File& target);

// The child `current` of the user's music folder, unless only the child `legacy` exists, which
// is then used instead.
juce::File chooseMusicSubfolder (const juce::String& current, const juce::String& legacy);

// The default export folder, "Corvane Sequencer" in the user's music folder, created when
// missing; its path even when it cannot be created.
juce::File getExportFolder();
