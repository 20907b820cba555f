#pragma once

#include "core/BlockSettings.h"
#include "core/Parameters.h"
#include "core/SequencerEngine.h"
#include "core/Session.h"
#include "core/SessionChangeReporter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// This instance's hold on the process-wide wavetable bank: the first live handle creates the
// bank, the last one deletes it.
struct BankHandle
{
    BankHandle();
    ~BankHandle();
    BankHandle (const BankHandle&) = delete;
    BankHandle& operator= (const BankHandle&) = delete;
};

// The plug-in object, one per plug-in instance. Owns the parameters, the engine, the session and
// a share of the wavetable bank; every audio block enters through processBlock.
class StepwrightProcessor : public juce::AudioProcessor
{
public:
    StepwrightProcessor();
    ~StepwrightProcessor() override;

    // juce::AudioProcessor, in the order of its virtual table.
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;       // core/PluginState.cpp
    void setStateInformation (const void* data, int sizeInBytes) override; // core/PluginState.cpp
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    // The host's bypass (the VST3 client's "Bypass"): the sequencer ends its notes and adds
    // nothing, the host's MIDI passes through.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;

    // setStateInformation, telling whether the block was taken: false when it is not a state block
    // at all (nothing changed). Framework clients that can report a failed load use this.
    bool loadState (const void* data, int sizeInBytes); // core/PluginState.cpp
    // The largest block loadState takes, whichever client hands it over. A saved block is about
    // 100 KiB, nearly all of it the session's text.
    static constexpr int maxStateBytes = 1 << 20;

    // Message thread. The plain value of one of the 42 parameters (0 for an unknown ID).
    float getParameterValue (const juce::String& parameterId) const;
    // Message thread. Sets one parameter as one host gesture; does nothing when the snapped value
    // equals the current one or the ID is unknown.
    void setParameterValue (const juce::String& parameterId, float plainValue);

    // The scheduler's part of the settings, from the parameters, the solo mask and the custom scale.
    // Audio thread (every block) and message thread (MIDI export); takes no lock.
    StepSettings makeStepSettings() const;

    // Edit operations (message thread, core/EditOperations.cpp). Each holds engine.sessionLock only
    // for its copy or its writes and sets the engine's atomics after releasing it. Track and slot
    // arguments are 0..15 and 0..7 and are not checked.
    Pattern getPatternSnapshot() const; // a copy of the current pattern
    void newSession();                  // starter pattern, no scenes; clears scene, MIDI-keys and solo state
    void clearAllSteps();               // every step to the default step; track settings stay
    void clearTrack (int32_t track);
    void humanizeTrack (int32_t track); // new velocities below the track's length
    void writeNewNotes (int32_t track); // new pitch offsets below the track's length
    void applyEuclid (int32_t track, int32_t pulses, int32_t rotation);
    void storeScene (int32_t slot);  // and makes it the active scene
    void recallScene (int32_t slot); // a stored slot becomes the pending scene
    void clearScene (int32_t slot);  // the slot counts as empty; its bytes stay
    // Whether the editor offers the built-in sound (index clamped to 0..49): not a sampler or
    // audio-input sound.
    static bool isSoundSelectable (int32_t soundIndex);

    // Message thread (core/MidiExport.cpp). Writes the first 8 bars as a Standard MIDI File; true
    // only when the whole file was written. On failure a previous file at that path is kept.
    bool exportMidiFile (const juce::File& file);

    // Indices into rawParameters: the audio thread's own order, not the host's.
    enum RawParameter
    {
        rawSwing,
        rawStyle,
        rawRoot,
        rawScale,
        rawTranspose,
        rawTempo,
        rawSync,
        rawSounds,
        rawVolume,
        rawMidi,
        rawFirstMute,                             // mute of track t (0-based) at rawFirstMute + t
        rawFirstLevel = rawFirstMute + trackCount // level of track t at rawFirstLevel + t
    };

    juce::AudioProcessorValueTreeState parameters;
    SequencerEngine engine;
    std::atomic<int32_t> soloMask{ 0 };       // bit t set: track t soloed
    std::atomic<int32_t> sessionVersion{ 0 }; // raised whenever the whole Session is replaced
    BankHandle bankHandle;
    std::unique_ptr<Session> session;
    std::array<std::atomic<float>*, numParameters> rawParameters{}; // plain values, owned by parameters
    int32_t editSeedCounter = 1;                                    // message thread only
    // Tells the host about the changes counted by engine.noteSessionChanged.
    SessionChangeReporter sessionChangeReporter{ *this, engine.sessionChanges };

private:
    float plainValue (int rawIndex) const { return rawParameters[(size_t)rawIndex]->load(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepwrightProcessor)
};
