#pragma once

#include "core/SequencerEngine.h"
#include "core/StepwrightProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One MIDI note event written by the engine, placed on the run's absolute sample clock.
struct NoteEvent
{
    int64_t sample = 0;
    bool on = false;
    int note = 0;
    int channel = 1; // 1..16
    int velocity = 0;
};

// An incoming MIDI message for the next block, at a sample offset inside it.
struct IncomingMidi
{
    int offset = 0;
    juce::MidiMessage message;
};

// Drives a SequencerEngine with real MidiBuffers and AudioBuffers, block by block, and keeps
// every MIDI note event it writes. Starts on the starter pattern at 48000 Hz, internal transport
// stopped, 120 BPM, no swing, built-in sounds off and MIDI keys off.
class EngineHarness
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int maxBlock = 8192;

    EngineHarness();

    // One block of numSamples; returns the note events it wrote.
    std::vector<NoteEvent> processBlock (int numSamples, const std::vector<IncomingMidi>& incoming = {});

    // totalSamples in blocks of blockSize (the last one may be shorter).
    void run (int64_t totalSamples, int blockSize);

    // Samples per beat at the current tempo setting.
    double samplesPerBeat() const { return rate * 60.0 / static_cast<double> (settings.tempo); }

    BankHandle bank; // wavetable voices read the shared bank, as inside the processor
    std::unique_ptr<Session> session;
    SequencerEngine engine;
    EngineSettings settings;
    PlayContext host;        // the transport fields of every block's context
    bool withAudio = true;   // hand the engine output channels
    bool withMidi = true;    // hand the engine a MIDI buffer
    bool followHost = false; // advance host.hostPpq by each block's length after the block

    juce::AudioBuffer<float> audio{ 2, maxBlock };
    juce::MidiBuffer midi;
    std::vector<NoteEvent> events; // every note-on (status 0x9n) and note-off (0x8n) written so far
    int otherMessages = 0;         // anything else the engine left in the buffer
    int64_t samplesDone = 0;
};

// Checks that every note-on is ended by exactly one note-off before the same note and channel
// starts again, and that nothing is left sounding. Returns the first fault found, or "".
std::string findNoteOffFault (const std::vector<NoteEvent>& events);

// Note-ons only, in stream order.
std::vector<NoteEvent> noteOns (const std::vector<NoteEvent>& events);

std::string describe (const NoteEvent& e);
