#pragma once

#include "plugin/clap/ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>

// The processor's parameters as the host sees them: stable CLAP ids, info records, plain values
// and text. Built once per instance on the main thread; every lookup afterwards allocates nothing,
// so the audio thread may use it.
class ClapParameters
{
public:
    static constexpr int maxParameters = 64;

    explicit ClapParameters (juce::AudioProcessor& processor);

    // The id a parameter keeps for good: a hash of its JUCE parameter ID, so that adding, removing
    // or reordering parameters never moves a saved automation lane to another parameter.
    static clap::Id stableId (const juce::String& parameterId);

    int count() const { return numParameters; }
    clap::Id idAt (int index) const { return ids[(size_t)index]; }
    // The parameter's index in the processor's list, if the id is one of ours.
    std::optional<int> indexOf (clap::Id id) const;
    juce::RangedAudioParameter& parameterAt (int index) const { return *parameters[(size_t)index]; }

    bool getInfo (int index, clap::ParamInfo& info) const;
    double plainValue (int index) const;
    double toNormalised (int index, double plainValue) const; // clamped to the range; NaN gives the minimum
    bool valueToText (int index, double plainValue, char* buffer, uint32_t capacity) const;
    std::optional<double> textToValue (int index, const char* text) const;

private:
    struct IdEntry
    {
        clap::Id id;
        int index;
    };

    int numParameters = 0;
    std::array<juce::RangedAudioParameter*, maxParameters> parameters{};
    std::array<clap::Id, maxParameters> ids{};
    std::array<IdEntry, maxParameters> byId{}; // sorted by id, for the audio thread's lookups
};

// Parameter changes made on the plug-in's side (the editor's gestures), on their way to the host.
// Written on the message thread, read by whichever thread next processes or flushes; lock-free on
// the reading side. When full, the newest changes are dropped (the host still reads the values).
class OutgoingParameterQueue
{
public:
    enum class Kind : uint8_t
    {
        gestureBegin,
        value,
        gestureEnd
    };

    struct Change
    {
        Kind kind;
        int index;
        double plainValue;
    };

    void push (const Change& change);

    template <typename Consumer>
    void drain (Consumer&& consumer)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            consumer (changes[(size_t)(scope.startIndex1 + i)]);
        for (int i = 0; i < scope.blockSize2; ++i)
            consumer (changes[(size_t)(scope.startIndex2 + i)]);
    }

    bool isEmpty() const { return fifo.getNumReady() == 0; }

private:
    static constexpr int capacity = 1024;
    juce::AbstractFifo fifo{ capacity };
    std::array<Change, capacity> changes{};
    juce::SpinLock writeLock; // writers only: the editor's thread, rarely another
};
