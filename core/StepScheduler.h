#pragma once

#include "core/BlockSettings.h"
#include "core/Session.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>

// The step scheduler: one algorithm (emitStepEvents) that turns a Pattern and the settings of the
// moment into timed hits, and two sinks for those hits: the live one that the engine calls for
// every audio block (scheduleSteps) and the offline one behind the MIDI export
// (renderPatternEvents). Time is in beats (quarter notes) from song position 0, and a hit's step
// number counts steps of its track's speed from beat 0, so random direction, chance and swing
// depend on where in the song a step falls, never on how the song is cut into windows.

// One hit.
struct StepEvent
{
    double start = 0.0;     // beats
    double length = 0.0;    // beats, at least 0.01
    int32_t track = 0;      // 0..15
    int32_t note = 0;       // MIDI note 0..127
    int32_t velocity = 1;   // 1..127
    int32_t channel = 1;    // MIDI channel 1..16
    int32_t stepNumber = 0; // the absolute step number the hit belongs to
};

// Receives the hits of emitStepEvents, ordered by track, then step number, then repeat. A sink
// used on the audio thread must not allocate, lock or make system calls.
class StepEventSink
{
public:
    virtual void addStepEvent (const StepEvent& event) = 0;

protected:
    ~StepEventSink() = default;
};

// Hands every hit whose time falls in [windowStart, windowEnd) beats to the sink, so consecutive
// windows [a, b), [b, c) see every hit exactly once. Stored bytes outside the editor ranges are
// clamped here, never rejected. Keeps no state, allocates nothing; the work is bounded by the
// window's length in steps (plus one step number on each side) times 8 repeats per track.
void emitStepEvents (const Pattern& pattern, const StepSettings& settings, double windowStart,
                     double windowEnd, StepEventSink& sink);

// The most hits emitStepEvents can hand out, over all tracks, for a window of windowBeats.
int32_t maxHitsPerWindow (double windowBeats);

// The engine's note-on path, as the live sink calls it (same arguments as SequencerEngine::noteOn).
class LiveNoteTarget
{
public:
    virtual void noteOn (int32_t sampleOffset, int32_t track, int32_t note, int32_t velocity, int32_t channel,
                         double lengthSamples, bool builtInSounds) = 0;

protected:
    ~LiveNoteTarget() = default;
};

// What the live sink needs from the engine for one audio block.
struct LiveScheduleContext
{
    LiveNoteTarget& engine;
    const int32_t (&recordedStep)[trackCount]; // step number live recording just wrote per track, -1 none
    double blockStartBeat;                     // beat at sample 0 of the block
    double beatsPerSample;                     // > 0
    bool builtInSounds;                        // passed through to every note-on
};

// Live sink, audio thread, called with the session lock held: every hit in the window becomes
// one note-on at its sample offset from the block start (truncated toward zero) with its length
// in samples (not rounded), except a hit of the step number that live recording has just written
// and played on that track.
void scheduleSteps (const Pattern& pattern, const StepSettings& settings, double windowStart,
                    double windowEnd, const LiveScheduleContext& context);

// Where the offline sink writes: one sequence per track.
struct PatternRenderContext
{
    std::array<juce::MidiMessageSequence, trackCount>& sequences;
    int32_t ticksPerBeat; // 960 for the MIDI export
    int32_t bars;         // of 4 beats; note-offs past the last bar are cut at its end
};

// Offline sink, message thread: every hit becomes a note-on 0x9n and a note-off 0x8n with velocity
// 0 (n = channel - 1) in its track's sequence, at whole ticks. A note ends at its own end, cut at
// the last bar's end, or at the next strike of the same note and channel on any track, whichever
// comes first; a hit that would last no tick is left out (see notesInTicks).
void renderPatternEvents (const Pattern& pattern, const StepSettings& settings, double windowStart,
                          double windowEnd, const PatternRenderContext& context);
