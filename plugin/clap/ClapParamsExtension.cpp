// Parameters between the host and the processor. Host values are applied straight to JUCE's
// parameters (the processor reads them at its next block); changes made on the plug-in's side, the
// editor's gestures, are queued and reach the host as CLAP events with the next process or flush.

#include "plugin/clap/ClapExtensions.h"
#include "plugin/clap/ClapInstance.h"

void ClapInstance::setParameterFromHost (int index, double plainValue)
{
    auto& parameter = parameters.parameterAt (index);
    const auto normalised = static_cast<float> (parameters.toNormalised (index, plainValue));
    if (parameter.getValue() == normalised)
        return;

    // As JUCE's own clients do: the value, then its listeners (the parameter state's atomic value
    // among them), but marked as the host's so that it is not sent back to the host.
    hostChangeThread = juce::Thread::getCurrentThreadId();
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
    hostChangeThread = nullptr;
}

void ClapInstance::flushParameters (const clap::InputEvents* in, const clap::OutputEvents* out)
{
    const auto eventCount = in != nullptr && in->size != nullptr ? in->size (in) : 0u;
    for (uint32_t i = 0; i < eventCount; ++i)
        if (const auto* event = in->get (in, i); event != nullptr && event->type == clap::eventParamValue)
            applyInputEvent (*event, 0);

    sendOutgoingParameterChanges (out);
}

bool ClapInstance::isHostChangeOnThisThread() const
{
    const auto thisThread = juce::Thread::getCurrentThreadId();
    return hostChangeThread.load() == thisThread || stateLoadThread.load() == thisThread;
}

void ClapInstance::queueOutgoing (const OutgoingParameterQueue::Change& change)
{
    outgoing.push (change);

    // Outside processing nobody would collect the change: the host flushes when asked to.
    if (!processing && hostExtensions.params != nullptr && hostExtensions.params->request_flush != nullptr)
        hostExtensions.params->request_flush (&host);
}

void ClapInstance::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    if (isHostChangeOnThisThread() || index < 0 || index >= parameters.count())
        return;
    const auto plain = parameters.parameterAt (index).getNormalisableRange().convertFrom0to1 (newValue);
    queueOutgoing ({ OutgoingParameterQueue::Kind::value, index, plain });
}

void ClapInstance::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (!isHostChangeOnThisThread() && index >= 0 && index < parameters.count())
        queueOutgoing ({ OutgoingParameterQueue::Kind::gestureBegin, index, 0.0 });
}

void ClapInstance::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (!isHostChangeOnThisThread() && index >= 0 && index < parameters.count())
        queueOutgoing ({ OutgoingParameterQueue::Kind::gestureEnd, index, 0.0 });
}

const clap::PluginParams ClapExtensions::params = {
    // count
    [] (const clap::Plugin* p) { return static_cast<uint32_t> (ClapInstance::of (p).parameters.count()); },
    // get_info
    [] (const clap::Plugin* p, uint32_t index, clap::ParamInfo* info)
    { return info != nullptr && ClapInstance::of (p).parameters.getInfo (static_cast<int> (index), *info); },
    // get_value
    [] (const clap::Plugin* p, clap::Id id, double* value)
    {
        const auto& parameters = ClapInstance::of (p).parameters;
        const auto index = parameters.indexOf (id);
        if (!index || value == nullptr)
            return false;
        *value = parameters.plainValue (*index);
        return true;
    },
    // value_to_text
    [] (const clap::Plugin* p, clap::Id id, double value, char* buffer, uint32_t capacity)
    {
        const auto& parameters = ClapInstance::of (p).parameters;
        const auto index = parameters.indexOf (id);
        return index && parameters.valueToText (*index, value, buffer, capacity);
    },
    // text_to_value
    [] (const clap::Plugin* p, clap::Id id, const char* text, double* value)
    {
        const auto& parameters = ClapInstance::of (p).parameters;
        const auto index = parameters.indexOf (id);
        if (!index || value == nullptr)
            return false;
        const auto parsed = parameters.textToValue (*index, text);
        if (parsed)
            *value = *parsed;
        return parsed.has_value();
    },
    // flush: on the main thread while inactive, else on the audio thread, never during process
    [] (const clap::Plugin* p, const clap::InputEvents* in, const clap::OutputEvents* out)
    { ClapInstance::of (p).flushParameters (in, out); },
};
