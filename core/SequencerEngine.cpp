#include "core/SequencerEngine.h"

#include "core/MidiKeys.h"
#include "core/MusicTables.h"
#include "core/StepScheduler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double minTempo = 20.0;
constexpr double maxTempo = 400.0;
constexpr double fallbackTempo = 120.0; // a host tempo that is not a number
// Host positions are clamped so that step numbers always fit an int32 (8 steps per beat at 1/32).
constexpr double maxPositionBeats = 1 << 27;
constexpr int hostJumpSamples = 16; // a host position further off than this is a jump
constexpr int minMixBufferSamples = 64;

constexpr uint8_t noteOnStatus = 0x90;
constexpr int firstSceneNote = 24;      // notes 24..31 select the stored scenes 1..8
constexpr int keysTransposeCentre = 60; // "Keys transpose": this note transposes by 0
constexpr int keysTransposeMode = 1;
constexpr int keysPlayTracksMode = 2;
constexpr int auditionVelocity = 100;

double clampTempo (double tempo)
{
    return std::isnan (tempo) ? fallbackTempo : juce::jlimit (minTempo, maxTempo, tempo);
}

double clampHostPosition (double ppq)
{
    return std::isnan (ppq) ? 0.0 : juce::jlimit (-maxPositionBeats, maxPositionBeats, ppq);
}

// The scheduler's live sink calls the engine's note-on through this.
class EngineNoteTarget final : public LiveNoteTarget
{
public:
    explicit EngineNoteTarget (SequencerEngine& e)
        : engine (e)
    {
    }

    void noteOn (int32_t sampleOffset, int32_t track, int32_t note, int32_t velocity, int32_t channel,
                 double lengthSamples, bool builtInSounds) override
    {
        engine.noteOn (sampleOffset, track, note, velocity, channel, lengthSamples, builtInSounds);
    }

private:
    SequencerEngine& engine;
};
} // namespace

SequencerEngine::SequencerEngine()
{
    for (auto& step : currentStep)
        step = 0;
    for (auto& count : triggerCount)
        count = 0;
}

SequencerEngine::~SequencerEngine() = default;

void SequencerEngine::prepare (double newSampleRate, int32_t maxBlockSize)
{
    sampleRate = newSampleRate;
    mixBuffer.resize (static_cast<size_t> (std::max (maxBlockSize, minMixBufferSamples)), 0.0f);

    for (auto& track : voices)
    {
        for (int v = 0; v < TrackVoices::count; ++v)
        {
            track.voice[v].prepare (sampleRate);
            track.startOffset[v] = 0;
            track.chunkMixed[v] = voiceChunkSize; // nothing rendered ahead
        }
    }

    // Room for every note-on a block of the mix buffer's length can start: the MIDI keys, one
    // audition per track, and the steps of the block at the fastest tempo, in two windows when a
    // scene switches inside it. (No audio runs below 1 kHz; such a rate only gets a shorter list.)
    const double maxBlockBeats =
        static_cast<double> (mixBuffer.size()) * maxTempo / (std::max (sampleRate, 1000.0) * 60.0);
    voiceStarts.resize (
        static_cast<size_t> (maxIncomingNotes + trackCount + 2 * maxHitsPerWindow (maxBlockBeats)));
    numVoiceStarts = 0;

    for (int t = 0; t < trackCount; ++t)
    {
        currentStep[t] = -1;
        triggerCount[t] = 0;
    }
    clearRecordedSteps();

    // There is no MIDI buffer here to end the sounding notes in: they end at the start of the
    // next block instead of never.
    for (int i = 0; i < numActiveNotes; ++i)
        activeNotes[i].samplesLeft = 0;
    numPendingNoteOns = 0;
    wasPlaying = false;
    moveTo (0.0);
}

void SequencerEngine::process (const PlayContext& ctx, const EngineSettings& settings)
{
    jassert (ctx.numSamples > 0);
    blockSize = ctx.numSamples;
    midi = ctx.midi;

    IncomingNotes incoming;
    collectMidiInput (incoming);
    const bool isPlaying = runTransport (ctx, settings);

    StepSettings stepSettings = settings; // the scheduling part
    if (session != nullptr)
    {
        const juce::SpinLock::ScopedLockType lock (sessionLock);
        applyMidiKeys (incoming, stepSettings, settings.midiKeysMode, isPlaying, settings.builtInSounds);
        stepSettings.transpose += keysTranspose.load();
        playAuditions (stepSettings, settings.builtInSounds);
        playSteps (stepSettings, isPlaying, settings.builtInSounds);
    }

    writeBlockNotes();
    playVoices (ctx, settings.volume);
}

//==============================================================================================
// The stages of process(), in order.

void SequencerEngine::collectMidiInput (IncomingNotes& incoming) const
{
    if (midi == nullptr)
        return;

    // Raw bytes only: a juce::MidiMessage would copy long (SysEx) messages to the heap.
    for (const auto event : *midi)
    {
        if (incoming.count == maxIncomingNotes)
            break;
        const uint8_t* data = event.data;
        const bool isNoteOn = event.numBytes >= 3 && (data[0] & 0xF0) == noteOnStatus && data[2] > 0;
        if (isNoteOn)
            incoming.notes[static_cast<size_t> (incoming.count++)] = {
                juce::jlimit (0, blockSize - 1, event.samplePosition), static_cast<uint8_t> (data[1] & 0x7F),
                static_cast<uint8_t> (std::min<int> (data[2], 127)) // limited, not masked: never 0
            };
    }
    midi->clear(); // incoming MIDI is consumed; the buffer now carries only what the engine writes
}

bool SequencerEngine::runTransport (const PlayContext& ctx, const EngineSettings& settings)
{
    const bool synced = settings.hostSync && ctx.hostPpqValid;
    const bool isPlaying = synced ? ctx.hostPlaying : running.load();
    bpm = clampTempo (synced ? ctx.hostBpm : static_cast<double> (settings.tempo));
    const double newBeatsPerSample = bpm / (sampleRate * 60.0);
    if (newBeatsPerSample != beatsPerSample)
        moveTo (position); // the clock counts on from here at the new rate
    beatsPerSample = newBeatsPerSample;

    const double hostPosition = clampHostPosition (ctx.hostPpq);
    if (isPlaying)
    {
        if (!wasPlaying)
        {
            moveTo (synced ? hostPosition : 0.0);
            clearRecordedSteps();
        }
        if (synced && std::abs (hostPosition - position) > hostJumpSamples * beatsPerSample)
        {
            allNotesOff();
            moveTo (hostPosition);
            clearRecordedSteps(); // step numbers recorded before the jump belong to another pass
        }
    }
    else if (wasPlaying)
    {
        allNotesOff();
    }

    wasPlaying = isPlaying;
    playing = isPlaying;
    currentBpm = bpm;
    blockStartBeat = position;
    return isPlaying;
}

void SequencerEngine::applyMidiKeys (const IncomingNotes& incoming, const StepSettings& stepSettings,
                                     int midiKeysMode, bool isPlaying, bool builtInSounds)
{
    for (int i = 0; i < incoming.count; ++i)
    {
        const IncomingNote& in = incoming.notes[static_cast<size_t> (i)];
        const int slot = in.note - firstSceneNote;
        if (slot >= 0 && slot < sceneCount)
        {
            if (session->sceneStored[slot] != 0)
                pendingScene = slot;
            continue;
        }

        if (midiKeysMode == keysTransposeMode)
            keysTranspose = in.note - keysTransposeCentre;
        else if (midiKeysMode == keysPlayTracksMode)
            playKeysNote (in, stepSettings, isPlaying, builtInSounds);
    }
}

void SequencerEngine::playKeysNote (const IncomingNote& in, const StepSettings& stepSettings, bool isPlaying,
                                    bool builtInSounds)
{
    Pattern& pattern = session->current;
    const KeysPlayTarget target = findKeysPlayTarget (pattern, in.note, selectedTrack.load(),
                                                      stepSettings.transpose + keysTranspose.load(),
                                                      stepSettings.root, stepSettings.scaleMask);
    Track& track = pattern.tracks[target.track];

    // The note sent is the one played, on KEY tracks too.
    noteOn (in.position, target.track, in.note, in.velocity, track.channel, halfStepSamples (track),
            builtInSounds);

    if (isPlaying && recordArmed.load())
    {
        const int32_t stepNumber =
            nearestStepNumber (blockStartBeat + in.position * beatsPerSample, stepBeats (track.speed));
        if (recordKeysNote (track, target.track, stepNumber, in.velocity, target.pitchOffset))
            noteSessionChanged();
        recordedStep[target.track] = stepNumber;
    }
}

void SequencerEngine::playAuditions (const StepSettings& stepSettings, bool builtInSounds)
{
    const int32_t mask = auditionMask.exchange (0);
    for (int t = 0; t < trackCount; ++t)
    {
        if ((mask & (1 << t)) == 0)
            continue;
        const Track& track = session->current.tracks[t];
        const int note = track.key != 0 ? keyPitch (track.note, stepSettings.transpose, stepSettings.root,
                                                    stepSettings.scaleMask, 0)
                                        : track.note;
        noteOn (0, t, note, auditionVelocity, track.channel, halfStepSamples (track), builtInSounds);
    }
}

void SequencerEngine::playSteps (const StepSettings& stepSettings, bool isPlaying, bool builtInSounds)
{
    if (!isPlaying)
    {
        if (pendingScene.load() >= 0)
            switchScene();
        for (auto& step : currentStep)
            step = -1;
        return;
    }

    const double blockEnd =
        anchorBeat + static_cast<double> (samplesSinceAnchor + blockSize) * beatsPerSample;

    // Hits are looked for in a window that starts and ends a hair before the block's own beats,
    // and their sample offsets are counted from its start: a hit on a sample boundary then lands
    // on that sample whatever rounding the beat arithmetic did.
    const double early = roundingToleranceSamples * beatsPerSample;
    const double offsetOrigin = position - early;
    double start = offsetOrigin;
    const double end = blockEnd - early;
    if (pendingScene.load() >= 0)
    {
        // The next bar line of 4 beats; a start a hair past a bar line counts as on it.
        const double bar = std::ceil (position * 0.25 - 1e-9) * 4.0;
        if (end > bar)
        {
            if (bar > start)
                scheduleWindow (stepSettings, start, bar, offsetOrigin, builtInSounds);
            switchScene();
            // Hits between a bar just behind the window and its start were played by the last block.
            start = std::max (start, bar);
        }
    }
    scheduleWindow (stepSettings, start, end, offsetOrigin, builtInSounds);

    samplesSinceAnchor += blockSize;
    position = blockEnd;
    publishCurrentSteps (blockEnd);
}

void SequencerEngine::scheduleWindow (const StepSettings& stepSettings, double start, double end,
                                      double offsetOrigin, bool builtInSounds)
{
    EngineNoteTarget target (*this);
    const LiveScheduleContext context{ target, recordedStep, offsetOrigin, beatsPerSample, builtInSounds };
    scheduleSteps (session->current, stepSettings, start, end, context);
}

void SequencerEngine::publishCurrentSteps (double endBeat)
{
    for (int t = 0; t < trackCount; ++t)
    {
        const Track& track = session->current.tracks[t];
        const auto stepNumber = static_cast<int32_t> (std::floor (endBeat / stepBeats (track.speed)));
        currentStep[t] = directionStepIndex (track.direction, track.length, stepNumber, t);
    }
}

void SequencerEngine::switchScene()
{
    const int32_t slot = pendingScene.load();
    if (slot >= 0 && slot < sceneCount && session->sceneStored[slot] != 0)
    {
        const bool changes = activeScene.load() != slot ||
                             std::memcmp (&session->current, &session->scenes[slot], sizeof (Pattern)) != 0;
        session->current = session->scenes[slot];
        activeScene = slot;
        if (changes)
            noteSessionChanged();
    }
    pendingScene = -1;
}

void SequencerEngine::bypass (juce::MidiBuffer* blockMidi, int32_t numSamples)
{
    blockSize = numSamples;
    midi = blockMidi;
    allNotesOff();
    silenceVoices();
    numVoiceStarts = 0;
    wasPlaying = false;
    playing = false;
    for (auto& step : currentStep)
        step = -1;
}

//==============================================================================================

void SequencerEngine::moveTo (double beat)
{
    position = beat;
    anchorBeat = beat;
    samplesSinceAnchor = 0;
}

void SequencerEngine::silenceVoices()
{
    for (auto& track : voices)
    {
        for (int v = 0; v < TrackVoices::count; ++v)
        {
            track.voice[v].active = false;
            track.startOffset[v] = 0;
            track.chunkMixed[v] = voiceChunkSize; // what it had rendered ahead is dropped
        }
    }
}

void SequencerEngine::clearRecordedSteps()
{
    std::fill (std::begin (recordedStep), std::end (recordedStep), -1);
}

double SequencerEngine::halfStepSamples (const Track& track) const
{
    return stepBeats (track.speed) * 0.5 / beatsPerSample;
}
