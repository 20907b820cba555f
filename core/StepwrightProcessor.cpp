/*
 * Connects the host to the sequencer engine: it turns the host's transport and the parameter
 * values into a context and settings for each audio block, then hands them to the engine. The
 * constructor looks up each parameter's atomic once, so the audio thread reads plain values by
 * index and not by ID string. The same index order runs through the constructor, processBlock and
 * makeStepSettings. Parameter writes go the other way, through setParameterValue, which tells the
 * host about the change.
 */
#include "core/StepwrightProcessor.h"

#include "core/CustomScaleMask.h"
#include "core/MusicTables.h"
#include "sounds/WavetableBank.h"

#include <algorithm>

namespace
{
constexpr double constructionSampleRate = 48000.0;
constexpr int minimumEngineBlockSize = 8192; // the engine always has room for blocks this long
constexpr double defaultHostBpm = 120.0;     // tempo assumed while the host gives none
constexpr int firstRequestedSlot = 0, requestedSlotStep = 8; // variant 0 of every wavetable shape
constexpr float normalisedTolerance = 1.0e-7f;

bool isOn (float plainValue)
{
    // A NaN compares false here and so counts as off.
    return plainValue > 0.5f;
}

// A percent parameter as a fraction. JUCE's ranges pass on a host value that is not a number, so
// it is limited here, where it is used: a NaN volume would turn the whole output into NaNs.
float fractionOfPercent (float plainValue)
{
    // The comparison is false for NaN, so NaN gives 0 as negative values do; 250 is limited to 100
    // before scaling.
    return plainValue > 0.0f ? std::min (plainValue, 100.0f) * percentScale : 0.0f;
}

void readHostTransport (juce::AudioPlayHead* playHead, PlayContext& context)
{
    // Without a play head or a position the context keeps the values it was constructed with.
    if (playHead == nullptr)
        return;

    const auto position = playHead->getPosition();
    if (!position.hasValue())
        return;

    const auto ppq = position->getPpqPosition();
    context.hostPpqValid = ppq.hasValue();
    context.hostPlaying = position->getIsPlaying();
    context.hostPpq = ppq.orFallback (0.0);
    context.hostBpm = position->getBpm().orFallback (defaultHostBpm);
}
} // namespace

BankHandle::BankHandle()
{
    bw::acquireBank();
}
BankHandle::~BankHandle()
{
    bw::releaseBank();
}

StepwrightProcessor::StepwrightProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "STEPWRIGHT", createParameterLayout())
{
    // This order must match the RawParameter enum from rawSwing to rawMidi, because the loop
    // stores entry i at index i. Swapping two names would make the audio thread read one parameter
    // as the other.
    const char* globalsInRawOrder[] = { ParameterIds::swing, ParameterIds::style,     ParameterIds::root,
                                        ParameterIds::scale, ParameterIds::transpose, ParameterIds::tempo,
                                        ParameterIds::sync,  ParameterIds::sounds,    ParameterIds::volume,
                                        ParameterIds::midi };
    for (int i = 0; i < numGlobalParameters; ++i)
        rawParameters[(size_t)i] = parameters.getRawParameterValue (globalsInRawOrder[i]);

    // Parameter IDs count tracks from 1, the array from 0: with 10 globals and 16 tracks, the mute
    // of t = 3 comes from muteId (4) and lands at index 13, its level at 29.
    for (int t = 0; t < trackCount; ++t)
    {
        rawParameters[(size_t)(rawFirstMute + t)] =
            parameters.getRawParameterValue (ParameterIds::muteId (t + 1));
        rawParameters[(size_t)(rawFirstLevel + t)] =
            parameters.getRawParameterValue (ParameterIds::levelId (t + 1));
    }

    session = std::make_unique<Session>();
    session->resetSession();

    // The engine gets a plain pointer; ownership stays with the unique_ptr, and the session is
    // already reset when the engine first sees it.
    engine.session = session.get();
    engine.prepare (constructionSampleRate, minimumEngineBlockSize);

    // Called for its effect, as the result is dropped. The bank already exists, because the
    // bankHandle member is constructed before this body runs.
    for (int slot = firstRequestedSlot; slot < bw::bankSlotCount; slot += requestedSlotStep)
        bw::getWavetable (slot);
}

StepwrightProcessor::~StepwrightProcessor() = default;

const juce::String StepwrightProcessor::getName() const
{
    return "Corvane Sequencer";
}

void StepwrightProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Holding the session lock keeps every other holder of it out while the engine is prepared
    // again.
    const juce::SpinLock::ScopedLockType lock (engine.sessionLock);
    // A host maximum of 512 still prepares 8192 samples; 16384 is taken as it is.
    engine.prepare (sampleRate, std::max (maximumExpectedSamplesPerBlock, minimumEngineBlockSize));
}

void StepwrightProcessor::releaseResources() {}

// Audio thread: no allocation, no lock of its own (the engine takes the session lock).
void StepwrightProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedNoDenormals noDenormals;
    buffer.clear();

    PlayContext context;
    context.left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    context.right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    context.numSamples = buffer.getNumSamples();
    context.midi = &midiMessages;
    readHostTransport (getPlayHead(), context);

    EngineSettings settings;
    // Assigns only the StepSettings base part; the engine's own fields follow one by one.
    static_cast<StepSettings&> (settings) = makeStepSettings();
    settings.tempo = plainValue (rawTempo);
    settings.volume = fractionOfPercent (plainValue (rawVolume));
    settings.hostSync = isOn (plainValue (rawSync));
    settings.builtInSounds = isOn (plainValue (rawSounds));
    settings.midiKeysMode = juce::roundToInt (plainValue (rawMidi));

    // An empty block never reaches the engine.
    if (context.numSamples > 0)
        engine.process (context, settings);
}

// Audio thread, like processBlock.
void StepwrightProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer,
                                                juce::MidiBuffer& midiMessages)
{
    buffer.clear();
    if (buffer.getNumSamples() > 0)
        engine.bypass (&midiMessages, buffer.getNumSamples());
}

double StepwrightProcessor::getTailLengthSeconds() const
{
    return 2.0;
}
bool StepwrightProcessor::acceptsMidi() const
{
    return true;
}
bool StepwrightProcessor::producesMidi() const
{
    return true;
}

// createEditor is defined with the editor (editor/StepwrightEditor.cpp).

bool StepwrightProcessor::hasEditor() const
{
    return true;
}
int StepwrightProcessor::getNumPrograms()
{
    return 1;
}
int StepwrightProcessor::getCurrentProgram()
{
    return 0;
}
void StepwrightProcessor::setCurrentProgram (int) {}
const juce::String StepwrightProcessor::getProgramName (int)
{
    return "Pattern";
}
void StepwrightProcessor::changeProgramName (int, const juce::String&) {}

bool StepwrightProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

float StepwrightProcessor::getParameterValue (const juce::String& parameterId) const
{
    const auto* value = parameters.getRawParameterValue (parameterId);
    return value != nullptr ? value->load() : 0.0f;
}

void StepwrightProcessor::setParameterValue (const juce::String& parameterId, float plainValue)
{
    auto* parameter = parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    // Snapping comes first, so the comparison below sees the value that would really be stored, in
    // the 0 to 1 form that getValue uses.
    const auto& range = parameter->getNormalisableRange();
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (plainValue));
    if (std::abs (normalised - parameter->getValue()) < normalisedTolerance)
        return;

    // The begin and end calls bracket the change so that the host can treat it as one edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

StepSettings StepwrightProcessor::makeStepSettings() const
{
    StepSettings settings;
    settings.swing = fractionOfPercent (plainValue (rawSwing));
    settings.swingStyle = juce::roundToInt (plainValue (rawStyle));
    settings.root = juce::roundToInt (plainValue (rawRoot));
    settings.transpose = juce::roundToInt (plainValue (rawTranspose));

    const auto scale = juce::roundToInt (plainValue (rawScale));
    // The custom index is tested before the table lookup, whose index is limited to the table's
    // ends.
    const auto mask =
        scale == customScaleIndex
            ? static_cast<uint16_t> (loadCustomScaleMask (*session) & chromaticScaleMask)
            : scaleMasks[(size_t)juce::jlimit (0, static_cast<int> (scaleMasks.size()) - 1, scale)];
    // An empty mask would allow no note at all, so it falls back to all twelve.
    settings.scaleMask = mask != 0 ? mask : chromaticScaleMask;

    // Read once, so that all tracks are judged by the same mask even if the solo state changes
    // meanwhile.
    const auto solo = soloMask.load();
    for (int t = 0; t < trackCount; ++t)
    {
        // With solo = 5 (bits 0 and 2), tracks 0 and 2 stay audible and track 1 is silenced; with
        // solo = 0 nobody is. A track that is both muted and soloed stays muted.
        const bool soloedOut = solo != 0 && (solo & (1 << t)) == 0;
        settings.level[t] = fractionOfPercent (plainValue (rawFirstLevel + t));
        settings.muted[t] = isOn (plainValue (rawFirstMute + t)) || soloedOut;
    }
    return settings;
}

// The factory function that JUCE's plug-in wrappers call for each instance; the caller owns the
// result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new StepwrightProcessor();
}
