// The instance's state as the host keeps it: exactly the processor's state block, nothing around
// it. A stream handed back is read to its end and given whole to the processor, whose one rule
// decides what it takes, as in the other clients. Main thread.

#include "core/StepwrightProcessor.h"
#include "plugin/clap/ClapExtensions.h"
#include "plugin/clap/ClapInstance.h"

namespace
{
// Past the processor's own bound a stream cannot hold a block it takes: reading stops there.
constexpr uint64_t maxStateBytes = StepwrightProcessor::maxStateBytes;
constexpr uint64_t readChunkBytes = 16 * 1024;

// Reads the whole stream in bounded chunks; false on a read error or when it exceeds the bound.
bool readWholeStream (const clap::IStream& stream, juce::MemoryBlock& block)
{
    if (stream.read == nullptr)
        return false;

    char chunk[readChunkBytes];
    for (;;)
    {
        const auto count = stream.read (&stream, chunk, sizeof (chunk));
        if (count == 0)
            return true;
        if (count < 0 || static_cast<uint64_t> (count) > sizeof (chunk) ||
            block.getSize() + static_cast<uint64_t> (count) > maxStateBytes)
            return false;
        block.append (chunk, static_cast<size_t> (count));
    }
}
} // namespace

bool ClapInstance::saveState (const clap::OStream& stream)
{
    if (stream.write == nullptr)
        return false;

    juce::MemoryBlock block;
    processor->getStateInformation (block);

    const auto* bytes = static_cast<const char*> (block.getData());
    for (uint64_t written = 0; written < block.getSize();)
    {
        const auto count = stream.write (&stream, bytes + written, block.getSize() - written);
        if (count <= 0)
            return false;
        written += static_cast<uint64_t> (count);
    }
    return true;
}

bool ClapInstance::loadState (const clap::IStream& stream)
{
    juce::MemoryBlock block;
    if (!readWholeStream (stream, block))
        return false;

    // The loaded values are the host's own: nothing goes back to it but the request to read them.
    stateLoadThread = juce::Thread::getCurrentThreadId();
    bool loaded = true;
    if (auto* stepwright = dynamic_cast<StepwrightProcessor*> (processor.get()))
        loaded = stepwright->loadState (block.getData(), static_cast<int> (block.getSize()));
    else
        processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    stateLoadThread = nullptr;

    if (loaded && hostExtensions.params != nullptr && hostExtensions.params->rescan != nullptr)
        hostExtensions.params->rescan (&host, clap::paramRescanValues);
    return loaded;
}

// The processor changed what its state holds beyond the parameters (the pattern, say): the host's
// project has changed. Only the main thread may tell the host so.
void ClapInstance::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    if (details.nonParameterStateChanged && hostExtensions.state != nullptr &&
        hostExtensions.state->mark_dirty != nullptr &&
        juce::MessageManager::getInstance()->isThisTheMessageThread())
        hostExtensions.state->mark_dirty (&host);
}

const clap::PluginState ClapExtensions::state = {
    [] (const clap::Plugin* p, const clap::OStream* stream)
    { return stream != nullptr && ClapInstance::of (p).saveState (*stream); },
    [] (const clap::Plugin* p, const clap::IStream* stream)
    { return stream != nullptr && ClapInstance::of (p).loadState (*stream); },
};
