/*
 * Translates between the processor's parameters, known by index with values from 0 to 1, and the
 * host's view of them as stable ids with plain values in each parameter's range. The constructor
 * fills the tables once, and later calls only read them. A host id goes through indexOf first; the
 * resulting index is what the conversion and text methods take. The queue at the end stores
 * parameter changes for later reading.
 */
#include "plugin/clap/ClapParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Judged by parameter class, not by range, so a float parameter with a step interval is not
// reported as stepped.
bool isStepped (const juce::RangedAudioParameter& parameter)
{
    return dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr ||
           dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr ||
           dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
}

// Narrower than isStepped: an integer parameter is stepped but has no named values, while a choice
// or a bool is both.
bool hasNamedValues (const juce::RangedAudioParameter& parameter)
{
    return dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr ||
           dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
}

// Copies UTF-8 text into a fixed buffer, cut at a character boundary, always terminated.
void copyText (const juce::String& text, char* buffer, size_t capacity)
{
    if (capacity == 0)
        return;
    text.copyToUTF8 (buffer, capacity);
}
} // namespace

// The id depends on the text alone, so adding or reordering parameters keeps it, while renaming a
// parameter's ID changes it. The text "a" gives 0xE40C292C.
clap::Id ClapParameters::stableId (const juce::String& parameterId)
{
    // 32-bit FNV-1a of the UTF-8 bytes; the one id the ABI reserves is moved aside.
    uint32_t hash = 2166136261u;
    // The cast keeps bytes above 127 from being sign-extended into the upper bits. The
    // multiplication is meant to wrap at 32 bits.
    for (auto* c = parameterId.toRawUTF8(); *c != 0; ++c)
        hash = (hash ^ static_cast<uint8_t> (*c)) * 16777619u;
    return hash == clap::invalidId ? hash - 1 : hash;
}

ClapParameters::ClapParameters (juce::AudioProcessor& processor)
{
    // The parameter state makes every parameter a ranged one, so an index here is also the
    // processor's index, which its listener callbacks name.
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        jassert (ranged != nullptr && parameter->getParameterIndex() == numParameters);
        // The loop stops instead of skipping an entry, because a gap would shift every later index
        // away from the processor's.
        if (ranged == nullptr || numParameters == maxParameters)
            break;

        parameters[(size_t)numParameters] = ranged;
        ids[(size_t)numParameters] = stableId (ranged->getParameterID());
        byId[(size_t)numParameters] = { ids[(size_t)numParameters], numParameters };
        ++numParameters;
    }

    // Sorting is what lets indexOf search by halves, and it puts equal ids side by side for the
    // check below. Ids 30, 10, 20 at indices 0, 1, 2 become (10, 1), (20, 2), (30, 0).
    std::sort (byId.begin(), byId.begin() + numParameters,
               [] (const IdEntry& a, const IdEntry& b) { return a.id < b.id; });
    // Two IDs hashing alike would make one parameter unreachable: caught by the tests, never shipped.
    jassert (std::adjacent_find (byId.begin(), byId.begin() + numParameters,
                                 [] (const IdEntry& a, const IdEntry& b)
                                 { return a.id == b.id; }) == byId.begin() + numParameters);
}

std::optional<int> ClapParameters::indexOf (clap::Id id) const
{
    const auto end = byId.begin() + numParameters;
    const auto found = std::lower_bound (
        byId.begin(), end, id, [] (const IdEntry& entry, clap::Id value) { return entry.id < value; });
    // The search stops at the first id that is not smaller, which may be a larger one: among 10,
    // 20 and 30, looking for 15 stops at 20 and must give nothing.
    if (found == end || found->id != id)
        return std::nullopt;
    return found->index;
}

bool ClapParameters::getInfo (int index, clap::ParamInfo& info) const
{
    if (index < 0 || index >= numParameters)
        return false;

    const auto& parameter = parameterAt (index);
    const auto& range = parameter.getNormalisableRange();

    // Fields not set below reach the host as zero.
    std::memset (&info, 0, sizeof (info));
    info.id = idAt (index);
    info.flags = clap::paramIsAutomatable;
    if (isStepped (parameter))
        info.flags |= clap::paramIsStepped;
    if (hasNamedValues (parameter))
        info.flags |= clap::paramIsEnum;
    info.cookie = nullptr; // lookups go by id: a cookie from the host is never trusted
    copyText (parameter.getName (clap::nameSize - 1), info.name, sizeof (info.name));
    info.min_value = range.start;
    info.max_value = range.end;
    // JUCE keeps the default as 0 to 1 while the host expects a plain value: 0.5 in a linear range
    // of 20 to 220 becomes 120.
    info.default_value = range.convertFrom0to1 (parameter.getDefaultValue());
    return true;
}

double ClapParameters::plainValue (int index) const
{
    const auto& parameter = parameterAt (index);
    return parameter.getNormalisableRange().convertFrom0to1 (parameter.getValue());
}

double ClapParameters::toNormalised (int index, double plainValue) const
{
    const auto& range = parameterAt (index).getNormalisableRange();
    // NaN would slip through the clamp, since its comparisons are all false, so it maps to the
    // bottom of the range. In a linear range of 0 to 10, 25 is clamped to 10 and gives 1.0.
    if (std::isnan (plainValue))
        return 0.0;
    const auto clamped = juce::jlimit (range.start, range.end, static_cast<float> (plainValue));
    return range.convertTo0to1 (clamped);
}

bool ClapParameters::valueToText (int index, double plainValue, char* buffer, uint32_t capacity) const
{
    if (buffer == nullptr || capacity == 0 || !std::isfinite (plainValue))
        return false;

    const auto& parameter = parameterAt (index);
    // A value outside the range is shown as its nearest end. The length limit counts characters
    // but the buffer counts bytes: with a capacity of 16, fifteen two-byte characters pass here
    // and copyText cuts them to seven.
    const auto text = parameter.getText (static_cast<float> (toNormalised (index, plainValue)),
                                         static_cast<int> (capacity) - 1);
    copyText (text, buffer, capacity);
    return true;
}

std::optional<double> ClapParameters::textToValue (int index, const char* text) const
{
    if (text == nullptr)
        return std::nullopt;

    const auto& parameter = parameterAt (index);
    const auto normalised = parameter.getValueForText (juce::String::fromUTF8 (text));
    if (!std::isfinite (normalised))
        return std::nullopt;
    // Text that parses beyond the range lands on its nearest end; only null text or a non-finite
    // result is refused.
    return parameter.getNormalisableRange().convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised));
}

void OutgoingParameterQueue::push (const Change& change)
{
    // AbstractFifo supports one writer at a time, so the lock makes concurrent pushes take turns.
    const juce::SpinLock::ScopedLockType lock (writeLock);
    // The slot is published when this scope object is destroyed, after the change is stored and
    // before the lock is released. In a full queue both block sizes are 0 and the change is
    // dropped without waiting.
    const auto scope = fifo.write (1);
    if (scope.blockSize1 > 0)
        changes[(size_t)scope.startIndex1] = change;
    else if (scope.blockSize2 > 0)
        changes[(size_t)scope.startIndex2] = change;
}
