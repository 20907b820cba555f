#pragma once

#include "core/BlockSettings.h"
#include "core/NoteRecords.h"
#include "core/Session.h"
#include "core/TrackVoices.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The real-time sequencer: for every audio block it consumes the incoming MIDI notes, runs
// the transport (the host's or its own), applies the MIDI keys and live recording, plays
// auditions, switches scenes on the bar, schedules the block's steps, writes the MIDI notes
// and plays and mixes the built-in voices.
//
// Threads: process() runs on the audio thread and allocates nothing. The editor reads and
// writes only the atomics below and the Session, the latter under sessionLock. Every plain
// field belongs to the audio thread (and to prepare(), which never runs during a block).
class SequencerEngine
{
public:
    static constexpr int maxActiveNotes = 256;
    static constexpr int maxIncomingNotes = 64;    // note-ons taken from one block's MIDI input
    static constexpr int maxPendingNoteOns = 2048; // note-ons one block can hold back for sorting

    SequencerEngine();
    ~SequencerEngine();

    SequencerEngine (const SequencerEngine&) = delete;
    SequencerEngine& operator= (const SequencerEngine&) = delete;

    // Sets the rate, sizes the mix buffer for blocks of up to maxBlockSize samples and resets the
    // voices, step positions, note counters and play position. Not on the audio thread: the
    // processor calls it under sessionLock, or before any audio runs.
    void prepare (double newSampleRate, int32_t maxBlockSize);

    // One audio block. ctx.midi holds the incoming events on entry and the outgoing ones on return.
    void process (const PlayContext& ctx, const EngineSettings& settings);

    // Starts one note at sampleOffset of the current block: MIDI note-on, its note-off
    // remembered, and the track's built-in voice, which starts at that sample once the lock is
    // released. Audio thread, inside process() with sessionLock held (the scheduler's live sink,
    // MIDI keys and auditions call it).
    void noteOn (int32_t sampleOffset, int32_t track, int32_t note, int32_t velocity, int32_t channel,
                 double lengthSamples, bool builtInSounds);

    // Ends every sounding MIDI note at sample 0 of the current block.
    void allNotesOff();

    // Copies the pending scene over the current pattern when that slot is stored; clears the
    // request either way. Audio thread, with sessionLock held.
    void switchScene();

    // A block in which the host bypasses the sequencer: every sounding note ends at sample 0 (the
    // note-offs join the host's MIDI, which passes through untouched), the built-in voices stop,
    // and the transport counts as stopped, so the next block that plays starts as after a stop.
    // Audio thread.
    void bypass (juce::MidiBuffer* blockMidi, int32_t numSamples);

    // The Session (or the solo or scene state saved with it) changed in a way the host did not
    // make itself. Any thread, lock-free and allocation-free: it only counts; the processor's
    // SessionChangeReporter tells the host from the message thread.
    void noteSessionChanged() noexcept { sessionChanges.fetch_add (1, std::memory_order_relaxed); }

    //==========================================================================================
    Session* session = nullptr; // the processor's; not owned
    juce::SpinLock sessionLock; // guards every access to *session

    // Written by the editor, read by the audio thread.
    std::atomic<bool> running{ false };     // internal play switch: the transport when not synced
    std::atomic<bool> recordArmed{ false }; // "Keys play tracks" notes are written into steps
    // Written by both.
    std::atomic<int32_t> pendingScene{ -1 }; // scene slot to switch to, -1 none
    std::atomic<int32_t> activeScene{ -1 };  // scene slot last stored or switched to, -1 none
    // Written by the editor, read by the audio thread.
    std::atomic<int32_t> selectedTrack{ 0 }; // fallback target of "Keys play tracks"
    std::atomic<int32_t> auditionMask{ 0 };  // bit t: play track t once; taken whole each block
    // Written by both: set by "Keys transpose" notes, cleared by the editor.
    std::atomic<int32_t> keysTranspose{ 0 }; // semitones added to the transpose parameter
    // Published by the audio thread for the editor.
    std::array<std::atomic<int32_t>, trackCount> currentStep{};  // step under the playhead, -1 stopped
    std::array<std::atomic<int32_t>, trackCount> triggerCount{}; // note-ons started per track
    std::atomic<bool> playing{ false };                          // the sequencer played in the last block
    std::atomic<double> currentBpm{ 124.0 };                     // tempo of the last block
    // Raised by both through noteSessionChanged; read by the processor's SessionChangeReporter.
    std::atomic<uint32_t> sessionChanges{ 0 };

    //==========================================================================================
    // Audio-thread state. Public so that tests can look at the notes and voices; nothing
    // outside the engine writes it.
    double sampleRate = 48000.0;
    double position = 0.0; // play position in beats at the start of the next block
    double bpm = 124.0;    // clamped 20..400
    double beatsPerSample = 0.0;
    double blockStartBeat = 0.0;
    int32_t blockSize = 0;
    bool wasPlaying = false;
    juce::MidiBuffer* midi = nullptr; // the block's buffer: input, then output

    ActiveNote activeNotes[maxActiveNotes]; // unordered, at most one per note and channel
    int32_t numActiveNotes = 0;

    // Absolute step number last written by live recording, per track, -1 none: the scheduler
    // skips that step number so the written step does not sound twice.
    int32_t recordedStep[trackCount]{};

    TrackVoices voices[trackCount];
    std::vector<float> mixBuffer;  // mono mix of the voices, sized by prepare()
    uint32_t voiceSeedCounter = 1; // noise seed of the next voice start

    // This block's voice starts, played once the lock is released; sized by prepare() for the
    // most note-ons a block can start.
    std::vector<VoiceStart> voiceStarts;
    int32_t numVoiceStarts = 0;

    // The play position is counted as anchorBeat + samplesSinceAnchor x beatsPerSample, anchored
    // anew on every start, jump and tempo change, so rounding never builds up over many blocks.
    double anchorBeat = 0.0;
    int64_t samplesSinceAnchor = 0;

    PendingNoteOn pendingNoteOns[maxPendingNoteOns]; // this block's note-ons, not yet written
    int32_t numPendingNoteOns = 0;

private:
    // Beat times become whole samples by truncation; this much of a sample absorbs the rounding
    // of the beat arithmetic, so that a time on a sample boundary is not truncated below it.
    static constexpr double roundingToleranceSamples = 1e-3;

    struct IncomingNote
    {
        int32_t position;
        uint8_t note;
        uint8_t velocity;
    };

    struct IncomingNotes
    {
        std::array<IncomingNote, maxIncomingNotes> notes;
        int count = 0;
    };

    // The stages of process(), in order.
    void collectMidiInput (IncomingNotes& incoming) const;
    bool runTransport (const PlayContext& ctx, const EngineSettings& settings);
    void applyMidiKeys (const IncomingNotes& incoming, const StepSettings& stepSettings, int midiKeysMode,
                        bool isPlaying, bool builtInSounds);
    void playAuditions (const StepSettings& stepSettings, bool builtInSounds);
    void playSteps (const StepSettings& stepSettings, bool isPlaying, bool builtInSounds);
    void writeBlockNotes();
    void playVoices (const PlayContext& ctx, float volume);

    void playKeysNote (const IncomingNote& in, const StepSettings& stepSettings, bool isPlaying,
                       bool builtInSounds);
    void scheduleWindow (const StepSettings& stepSettings, double start, double end, double offsetOrigin,
                         bool builtInSounds);
    void publishCurrentSteps (double endBeat);

    // Built-in voices (SequencerEngineVoices.cpp).
    void noteVoiceStart (int track, int note, int velocity, double lengthSamples, int position);
    void startVoice (const VoiceStart& start);
    bool anyVoiceSounding() const; // active, or with rendered samples still to mix
    void mixVoices (int from, int to);
    void mixVoice (TrackVoices& trackVoices, int index, int from, int to);
    void moveTo (double beat);
    void clearRecordedSteps();
    void silenceVoices();
    double halfStepSamples (const Track& track) const;

    // MIDI note output (SequencerEngineNotes.cpp).
    void endCarriedNotesDue();
    int firstStrikePosition (uint8_t note, uint8_t channel) const; // earliest pending note-on, else blockSize
    void writePendingNoteOns();
    void advanceNotes();
    void endSameNote (uint8_t note, uint8_t channel, int position);
    void sendNoteOn (int position, uint8_t note, uint8_t channel, uint8_t velocity);
    void sendNoteOff (int position, uint8_t note, uint8_t channel);
    void removeActiveNote (int index);
};
