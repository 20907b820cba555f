#pragma once

#include "core/MusicTables.h"

#include <cstdint>

namespace juce
{
class MidiBuffer;
}

// The parameter snapshot the step schedulers read, for one audio block or one MIDI export.
// Built on the caller's stack for each use.
struct StepSettings
{
    float swing = 0.0f;                      // 0..1
    int32_t swingStyle = 0;                  // index into swingStyleNames
    int32_t root = 0;                        // 0..11 in noteNames order
    int32_t transpose = 0;                   // semitones
    uint16_t scaleMask = chromaticScaleMask; // never 0
    float level[trackCount] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }; // velocity scale 0..1
    bool muted[trackCount] = {};                                                  // solo already resolved
};

// Everything the engine needs from the parameters for one block.
struct EngineSettings : StepSettings
{
    float tempo = 124.0f;      // BPM, used when not following the host
    float volume = 0.7f;       // built-in sound volume 0..1
    bool hostSync = true;      // follow the host's tempo and transport
    bool builtInSounds = true; // play the built-in voices
    int32_t midiKeysMode = 1;  // index into midiKeysModeNames
};

// One block's audio outputs, MIDI buffer and host transport.
struct PlayContext
{
    float* left = nullptr;  // output channel 0, null when the buffer has none
    float* right = nullptr; // output channel 1, null when the buffer has fewer than two
    int32_t numSamples = 0;
    juce::MidiBuffer* midi = nullptr; // incoming events on entry, outgoing ones on return
    bool hostPpqValid = false;        // the host gave a position in quarter notes
    bool hostPlaying = false;
    double hostPpq = 0.0;   // host position in quarter notes
    double hostBpm = 120.0; // host tempo
};
