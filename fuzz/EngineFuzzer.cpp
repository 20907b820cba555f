// The engine, driven through a real processor the way hosts and the editor drive it. The input is
// a script: each step is one audio block (any size up to 8192, any channel count, incoming MIDI
// bytes), a change of the host's transport (playing, position and tempo, with jumps, NaNs and
// huge values), a parameter value, one of the editor's atomics (play, record, selected track,
// auditions, scenes, solo), an edit of the live session, a whole new session (copied in, or loaded
// through a state block), or a new sample rate.
//
// After every block: no sample is NaN or infinite, every MIDI event lies inside the block and is a
// note-on or a note-off, and every note and channel reads on, off, on, off... Once the script ends
// the transport runs and stops, and then no note may be left sounding.

#include "fuzz/FuzzSupport.h"

#include "core/CustomScaleMask.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int maxBlockSize = 8192;
// Keep one input to a fraction of a second: at most this much audio (2.7 s at 48 kHz) and this
// many state loads, which write and parse the whole state text.
constexpr int64_t maxSamplesPerInput = 1 << 17;
constexpr int maxStepsPerInput = 256;
constexpr int maxStateLoadsPerInput = 2;

struct HostPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        if (hasPpq)
            info.setPpqPosition (ppq);
        if (hasBpm)
            info.setBpm (bpm);
        return info;
    }

    bool hasPosition = false, hasPpq = true, hasBpm = true, playing = false;
    bool followsBlocks = true; // the position moves on by each block, as a playing host's does
    double ppq = 0.0, bpm = 120.0;
};

// Every MIDI note the processor has sent and not yet ended, per channel and note.
class NoteLedger
{
public:
    void takeBlock (const juce::MidiBuffer& midi, int numSamples)
    {
        for (const auto event : midi)
        {
            if (event.samplePosition < 0 || event.samplePosition >= numSamples)
                fuzzFailure ("MIDI event at sample %d of a %d-sample block", event.samplePosition,
                             numSamples);
            const uint8_t* bytes = event.data;
            const int status = event.numBytes == 3 ? bytes[0] & 0xF0 : 0;
            if ((status != 0x90 && status != 0x80) || bytes[1] > 127)
                fuzzFailure ("the processor sent a %d-byte message that is no note (status 0x%02x)",
                             event.numBytes, bytes[0]);

            const bool on = status == 0x90;
            const int channel = bytes[0] & 0x0F, note = bytes[1], velocity = bytes[2];
            if (on != (velocity > 0) || velocity > 127)
                fuzzFailure ("%s with velocity %d", on ? "note-on" : "note-off", velocity);

            auto& isSounding = sounding[static_cast<size_t> (channel * 128 + note)];
            if (on && isSounding)
                fuzzFailure ("note-on %d, channel %d, at sample %d while it still sounds", note, channel + 1,
                             event.samplePosition);
            if (!on && !isSounding)
                fuzzFailure ("note-off %d, channel %d, at sample %d without a note-on", note, channel + 1,
                             event.samplePosition);
            isSounding = on;
        }
    }

    void expectAllEnded() const
    {
        for (size_t key = 0; key < sounding.size(); ++key)
            if (sounding[key])
                fuzzFailure ("note %d, channel %d, never ended", static_cast<int> (key % 128),
                             static_cast<int> (key / 128) + 1);
    }

private:
    std::array<bool, 16 * 128> sounding{};
};

class EngineScript
{
public:
    explicit EngineScript (FuzzedDataProvider& input)
        : in (input)
    {
        processor.setPlayHead (&playHead);
        midi.ensureSize (4096);
    }

    void run()
    {
        for (int step = 0;
             step < maxStepsPerInput && in.remaining_bytes() > 0 && samplesDone < maxSamplesPerInput; ++step)
            runStep();
        stopTransport();
        ledger.expectAllEnded();
        if (processor.engine.numActiveNotes != 0)
            fuzzFailure ("%d notes still wait for a note-off", processor.engine.numActiveNotes);
    }

private:
    void runStep()
    {
        switch (in.ConsumeIntegralInRange (0, 15))
        {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            processBlock (consumeBlockSize(), consumeChannelCount(), true);
            break;
        case 5:
        {
            // A run of plain blocks: time passes, notes end, bars come round, cheaply.
            const int size = consumeBlockSize();
            for (int blocks = in.ConsumeIntegralInRange (1, 64);
                 blocks > 0 && samplesDone < maxSamplesPerInput; --blocks)
                processBlock (size, 2, false);
            break;
        }
        case 6:
        case 7:
            changeTransport();
            break;
        case 8:
        {
            auto& parameters = processor.getParameters();
            setParameterAsHost (*parameters[in.ConsumeIntegralInRange (0, parameters.size() - 1)],
                                consumeHostParameterValue (in));
            break;
        }
        case 9:
            changeEditorAtomics();
            break;
        case 10:
        {
            const juce::SpinLock::ScopedLockType lock (processor.engine.sessionLock);
            consumeSessionEdit (in, *processor.session);
            break;
        }
        case 11:
            replaceSession();
            break;
        case 12:
            runEditOperation();
            break;
        case 13:
            prepare();
            break;
        default:
            processBlock (consumeBlockSize(), 2, true);
            break;
        }
    }

    int consumeBlockSize()
    {
        if (in.ConsumeBool())
            return in.PickValueInArray ({ 0, 1, 2, 31, 32, 33, 64, 100, 128, 256, 441, 480, 512, 1000, 1024,
                                          2048, 4096, 8191, 8192 });
        return in.ConsumeIntegralInRange (0, maxBlockSize);
    }

    int consumeChannelCount()
    {
        const int pick = in.ConsumeIntegralInRange (0, 7);
        return pick < 2 ? pick : 2;
    }

    void addIncomingMidi (int numSamples)
    {
        midi.clear();
        const bool flood = in.ConsumeIntegralInRange (0, 15) == 0; // past the 64 notes a block takes
        for (int events = flood ? 80 : in.ConsumeIntegralInRange (0, 6); events > 0; --events)
        {
            const int position = in.ConsumeIntegralInRange (-2, numSamples + 2);
            if (in.ConsumeIntegralInRange (0, 3) != 0)
            {
                const int kind = in.ConsumeIntegralInRange (0, 3);
                const uint8_t status =
                    static_cast<uint8_t> ((kind == 3 ? 0x80 : 0x90) | in.ConsumeIntegralInRange (0, 15));
                const uint8_t note = in.ConsumeBool()
                                         ? static_cast<uint8_t> (in.ConsumeIntegralInRange (24, 31))
                                         : in.ConsumeIntegralInRange<uint8_t> (0, 127);
                const uint8_t velocity = kind == 2 ? 0 : in.ConsumeIntegralInRange<uint8_t> (1, 127);
                const uint8_t bytes[] = { status, note, velocity };
                midi.addEvent (bytes, 3, position);
            }
            else
            {
                const auto bytes = in.ConsumeBytes<uint8_t> (in.ConsumeIntegralInRange<size_t> (1, 24));
                if (!bytes.empty())
                    midi.addEvent (bytes.data(), static_cast<int> (bytes.size()), position);
            }
        }
    }

    void processBlock (int numSamples, int numChannels, bool withMidi)
    {
        if (withMidi)
            addIncomingMidi (numSamples);
        else
            midi.clear();

        // Garbage in the buffer: the processor must clear what it does not write.
        for (auto& channel : audioData)
            std::fill (channel.begin(), channel.begin() + numSamples,
                       std::numeric_limits<float>::quiet_NaN());
        float* channels[] = { audioData[0].data(), audioData[1].data() };
        juce::AudioBuffer<float> audio (channels, numChannels, numSamples);

        juce::MidiBuffer incoming (midi);
        processor.processBlock (audio, midi);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
                if (!std::isfinite (audio.getSample (channel, i)))
                    fuzzFailure ("sample %d of channel %d is %f (block of %d at sample %lld)", i, channel,
                                 static_cast<double> (audio.getSample (channel, i)), numSamples,
                                 static_cast<long long> (samplesDone));

        if (numSamples == 0)
            expectUnchanged (incoming);
        else
            ledger.takeBlock (midi, numSamples);

        samplesDone += numSamples;
        if (playHead.followsBlocks && playHead.playing && std::isfinite (playHead.ppq) &&
            std::isfinite (playHead.bpm))
            playHead.ppq += numSamples * playHead.bpm / (60.0 * sampleRate);
    }

    // A block of no samples is handed back as it came.
    void expectUnchanged (const juce::MidiBuffer& incoming) const
    {
        auto a = incoming.begin(), b = midi.begin();
        for (; a != incoming.end() && b != midi.end(); ++a, ++b)
        {
            const auto x = *a, y = *b;
            if (x.numBytes != y.numBytes || x.samplePosition != y.samplePosition ||
                std::memcmp (x.data, y.data, static_cast<size_t> (x.numBytes)) != 0)
                fuzzFailure ("a block of 0 samples changed its MIDI");
        }
        if (a != incoming.end() || b != midi.end())
            fuzzFailure ("a block of 0 samples changed its MIDI");
    }

    void changeTransport()
    {
        switch (in.ConsumeIntegralInRange (0, 5))
        {
        case 0:
            processor.setPlayHead (in.ConsumeBool() ? &playHead : nullptr);
            break;
        case 1:
            playHead.hasPosition = in.ConsumeBool();
            playHead.hasPpq = in.ConsumeIntegralInRange (0, 3) != 0;
            playHead.hasBpm = in.ConsumeIntegralInRange (0, 3) != 0;
            playHead.followsBlocks = in.ConsumeIntegralInRange (0, 3) != 0;
            break;
        case 2:
            playHead.hasPosition = true;
            playHead.playing = in.ConsumeBool();
            break;
        case 3:
            playHead.ppq = consumeHostNumber (in, -8.0, 4096.0); // a jump
            break;
        case 4:
            playHead.ppq += in.ConsumeFloatingPointInRange (-0.01, 0.01); // a nudge near the jump limit
            break;
        default:
            playHead.bpm = consumeHostNumber (in, 1.0, 999.0);
            break;
        }
    }

    void changeEditorAtomics()
    {
        auto& engine = processor.engine;
        switch (in.ConsumeIntegralInRange (0, 6))
        {
        case 0:
            engine.running = in.ConsumeBool();
            break;
        case 1:
            engine.recordArmed = in.ConsumeBool();
            break;
        case 2:
            engine.selectedTrack = in.ConsumeIntegralInRange (0, trackCount - 1);
            break;
        case 3:
            engine.auditionMask |= in.ConsumeIntegral<uint16_t>();
            break;
        case 4:
            engine.pendingScene = in.ConsumeIntegralInRange (-1, sceneCount - 1);
            break;
        case 5:
            engine.keysTranspose = 0; // the editor only ever clears it
            break;
        default:
            processor.soloMask = in.ConsumeIntegral<int32_t>(); // a state block may carry any value
            break;
        }
    }

    void replaceSession()
    {
        auto replacement = std::make_unique<Session>();
        {
            const juce::SpinLock::ScopedLockType lock (processor.engine.sessionLock);
            std::memcpy (replacement.get(), processor.session.get(), sizeof (Session));
        }
        consumeSession (in, *replacement);

        if (in.ConsumeBool() || stateLoads == maxStateLoadsPerInput)
        {
            // The one whole-session copy, as a new session comes in.
            {
                const juce::SpinLock::ScopedLockType lock (processor.engine.sessionLock);
                replaceSessionBytes (*processor.session, replacement.get());
            }
            ++processor.sessionVersion;
            return;
        }

        // A state block of this instance carrying the other session, as a host recalls a preset.
        ++stateLoads;
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        auto xml =
            juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        if (xml == nullptr)
            fuzzFailure ("the instance saved a block it cannot read");
        xml->setAttribute ("session",
                           juce::MemoryBlock (replacement.get(), sizeof (Session)).toBase64Encoding());
        xml->setAttribute ("scene", in.ConsumeIntegralInRange (-1, sceneCount - 1));
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        processor.setStateInformation (changed.getData(), static_cast<int> (changed.getSize()));
    }

    void runEditOperation()
    {
        const int slot = in.ConsumeIntegralInRange (0, sceneCount - 1);
        switch (in.ConsumeIntegralInRange (0, 3))
        {
        case 0:
            processor.storeScene (slot);
            break;
        case 1:
            processor.recallScene (slot);
            break;
        case 2:
            processor.clearScene (slot);
            break;
        default:
            processor.newSession();
            break;
        }
    }

    void prepare()
    {
        sampleRate = in.ConsumeBool() ? in.PickValueInArray ({ 8000.0, 22050.0, 44100.0, 48000.0, 88200.0,
                                                               96000.0, 176400.0, 192000.0, 384000.0 })
                                      : in.ConsumeFloatingPointInRange (1000.0, 768000.0);
        processor.prepareToPlay (sampleRate, in.ConsumeIntegralInRange (-1, 2 * maxBlockSize));
    }

    // The transport runs for a block and stops, from whichever source the settings follow.
    void stopTransport()
    {
        processor.setPlayHead (&playHead);
        playHead = HostPlayHead{};
        playHead.hasPosition = true;
        playHead.playing = true;
        processor.engine.running = true;
        processBlock (512, 2, false);
        playHead.playing = false;
        processor.engine.running = false;
        processBlock (512, 2, false);
    }

    FuzzedDataProvider& in;
    StepwrightProcessor processor;
    HostPlayHead playHead;
    double sampleRate = 48000.0; // as the processor was constructed
    juce::MidiBuffer midi;
    std::array<std::vector<float>, 2> audioData{ std::vector<float> (maxBlockSize),
                                                 std::vector<float> (maxBlockSize) };
    NoteLedger ledger;
    int64_t samplesDone = 0;
    int stateLoads = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    EngineScript (in).run();
    return 0;
}
