// The saved state: the input is the block a host hands setStateInformation. The instance then
// plays one block from the session it holds, and its saved block must restore a fresh instance
// to the same session, parameters, solo mask and active scene.

#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The audio buffer's length and the bound on MIDI event positions both come from this, so valid
// positions are 0 to 511.
constexpr int blockSize = 512;
constexpr uint8_t binaryXmlMagic[] = { 0x56, 0x43, 0x32, 0x21 }; // "VC2!"

juce::MemoryBlock saveState (StepwrightProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// The block's size narrows to int here because JUCE's setStateInformation takes its length that
// way.
void loadState (StepwrightProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// One block with the internal transport running, so the loaded pattern is scheduled and heard.
void playOneBlock (StepwrightProcessor& processor)
{
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    // The transport runs for this block only and is off again before the caller saves the
    // instance's state.
    processor.engine.running = true;
    processor.processBlock (audio, midi);
    processor.engine.running = false;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < blockSize; ++i)
            if (!std::isfinite (audio.getSample (channel, i)))
                fuzzFailure ("sample %d of channel %d is %f", i, channel,
                             static_cast<double> (audio.getSample (channel, i)));
    for (const auto event : midi)
        if (event.samplePosition < 0 || event.samplePosition >= blockSize)
            fuzzFailure ("MIDI event at sample %d of a %d-sample block", event.samplePosition, blockSize);
}

void expectSameInstance (const StepwrightProcessor& saved, const StepwrightProcessor& restored)
{
    // This compares raw memory, so padding inside Session would count as well as its fields.
    if (std::memcmp (saved.session.get(), restored.session.get(), sizeof (Session)) != 0)
        fuzzFailure ("the restored session differs from the saved one");
    if (saved.soloMask.load() != restored.soloMask.load())
        fuzzFailure ("solo mask %d restored as %d", saved.soloMask.load(), restored.soloMask.load());
    if (saved.engine.activeScene.load() != restored.engine.activeScene.load())
        fuzzFailure ("active scene %d restored as %d", saved.engine.activeScene.load(),
                     restored.engine.activeScene.load());

    // Parameters are paired by index, which works because both instances build the same list in
    // the same order.
    const auto& savedParameters = saved.getParameters();
    const auto& restoredParameters = restored.getParameters();
    for (int i = 0; i < savedParameters.size(); ++i)
    {
        const auto value = savedParameters[i]->getValue();
        // Written as a negated range so that a NaN fails too: both comparisons are false for it.
        if (!(value >= 0.0f && value <= 1.0f))
            fuzzFailure ("parameter %d holds %f, outside 0..1", i, static_cast<double> (value));
        // No tolerance is allowed: a value that shifts in its last bit between saving and loading
        // is reported.
        if (restoredParameters[i]->getValue() != value)
            fuzzFailure ("parameter %d: %f restored as %f", i, static_cast<double> (value),
                         static_cast<double> (restoredParameters[i]->getValue()));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFuzzProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A larger size would not fit the int parameter of setStateInformation, so such an input is
    // skipped.
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    // Each input gets a new processor, so a failure depends on that input and not on the ones
    // before it.
    StepwrightProcessor loaded;
    loaded.setStateInformation (data, static_cast<int> (size));
    playOneBlock (loaded);

    const auto saved = saveState (loaded);
    // JUCE's binary XML has 8 bytes of header, the text and a closing zero. Nine bytes would
    // therefore be an empty text, and a real state needs more.
    if (saved.getSize() <= 9 || std::memcmp (saved.getData(), binaryXmlMagic, sizeof binaryXmlMagic) != 0)
        fuzzFailure ("the saved block (%zu bytes) is not a state block", saved.getSize());

    StepwrightProcessor restored;
    loadState (restored, saved);
    // This comes before the comparison because a refused block could leave the new instance at its
    // defaults, and those would match a saved instance that holds defaults too.
    if (restored.sessionVersion.load() != 1)
        fuzzFailure ("a block the instance saved was refused");
    expectSameInstance (loaded, restored);
    return 0;
}
