/*
 * Turns raw fuzzer input into the numbers, parameter changes and session edits that drive the
 * processor. The same bytes give the same result, since even the random-looking steps of a dense
 * track grow from a seed taken from the input. A whole session starts from a base (reset, raw
 * bytes, or the one passed in) and, unless it was raw, then receives a run of single edits. A
 * failed check prints its message and aborts the process.
 */
#include "fuzz/FuzzSupport.h"

#include "core/CustomScaleMask.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

void initialiseFuzzProcess()
{
    // Kept for the whole process on purpose: the fuzzer ends the process, never the run.
    static const auto* juceSession = new juce::ScopedJuceInitialiser_GUI();
    static const auto* bankHold = new BankHandle();
    juce::ignoreUnused (juceSession, bankHold);
}

// Takes printf-style arguments, so their types must match the format. It does not return, and
// callers may rely on the checked condition afterwards.
void fuzzFailure (const char* format, ...)
{
    std::va_list arguments;
    va_start (arguments, format);
    std::fputs ("invariant broken: ", stderr);
    std::vfprintf (stderr, format, arguments);
    std::fputc ('\n', stderr);
    va_end (arguments);
    std::abort();
}

float consumeHostParameterValue (FuzzedDataProvider& in)
{
    // Three draws in four give an ordinary value from 0 to 1. Once the input is used up, the
    // provider returns the range's minimum, 0, so the result is the first entry of the list below,
    // 0.0.
    if (in.ConsumeIntegralInRange (0, 3) != 0)
        return in.ConsumeProbability<float>();

    return in.PickValueInArray (
        { 0.0f, 1.0f, 0.5f, 0.49999f, 0.50001f, -0.25f, 1.25f, -1.0e30f, 1.0e30f,
          std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::quiet_NaN(),
          std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() });
}

double consumeHostNumber (FuzzedDataProvider& in, double typicalLow, double typicalHigh)
{
    if (in.ConsumeIntegralInRange (0, 3) != 0)
        return in.ConsumeFloatingPointInRange (typicalLow, typicalHigh);

    return in.PickValueInArray (
        { 0.0, -1.0, -1.0e-12, 1.0e-300, -4.0, 1.0e9, -1.0e9, 1.0e300, -1.0e300,
          static_cast<double> (1 << 27) + 3.5, static_cast<double> (std::numeric_limits<int32_t>::max()),
          std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest(),
          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity() });
}

void setParameterAsHost (juce::AudioProcessorParameter& parameter, float normalised)
{
    // setValue alone tells no listener, so the second call is needed for them to hear of the
    // change.
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}

namespace
{
uint8_t consumeTrackSettingValue (FuzzedDataProvider& in)
{
    // Mostly the editor's ranges (lengths 1..64, speeds 0..5, channels 1..16...), sometimes any byte.
    if (in.ConsumeBool())
        return in.ConsumeIntegral<uint8_t>();
    return in.ConsumeIntegralInRange<uint8_t> (0, 16);
}

void writeDenseTrack (FuzzedDataProvider& in, Track& track)
{
    // This generator never leaves a zero state, so the low bit is set; seeds 6 and 7 therefore
    // give the same track. Four input bytes fill all the steps.
    auto seed = in.ConsumeIntegral<uint32_t>() | 1u;
    const auto next = [&seed]
    {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const bool anyByte = in.ConsumeBool();
    for (auto& step : track.steps)
    {
        const auto r = next();
        step.on = 1;
        step.velocity = static_cast<uint8_t> (r);
        step.length = anyByte ? static_cast<uint8_t> (r >> 8) : static_cast<uint8_t> ((r >> 8) % 101);
        step.repeats = anyByte ? static_cast<uint8_t> (r >> 16) : static_cast<uint8_t> (1 + (r >> 16) % 8);
        step.chance = static_cast<uint8_t> (100 + (r >> 20) % 2);
        // The top byte runs from 0 to 255: less 128 it covers int8_t exactly, while the other
        // branch gives -50 to 50.
        step.shift = static_cast<int8_t> (anyByte ? static_cast<int> (r >> 24) - 128
                                                  : static_cast<int> ((r >> 24) % 101) - 50);
        step.pitch = static_cast<int8_t> (static_cast<int> ((r >> 4) % 49) - 24);
    }
}
} // namespace

// The caller must hold the session lock when `session` is the live one; this function does not
// take it.
void consumeSessionEdit (FuzzedDataProvider& in, Session& session)
{
    Track& track = session.current.tracks[in.ConsumeIntegralInRange (0, trackCount - 1)];
    switch (in.ConsumeIntegralInRange (0, 6))
    {
    case 0:
    {
        uint8_t Track::*const settings[] = { &Track::length,        &Track::speed,   &Track::direction,
                                             &Track::note,          &Track::channel, &Track::key,
                                             &Track::repeatShape,   &Track::sound,   &Track::euclidPulses,
                                             &Track::euclidRotation };
        track.*in.PickValueInArray (settings) = consumeTrackSettingValue (in);
        break;
    }
    case 1:
    {
        Step& step = track.steps[in.ConsumeIntegralInRange (0, maxSteps - 1)];
        // Near the end of the input fewer bytes may come back; then just the front of the step is
        // overwritten.
        const auto bytes = in.ConsumeBytes<uint8_t> (sizeof (Step));
        if (!bytes.empty())
            std::memcpy (&step, bytes.data(), bytes.size());
        // A byte that is no multiple of 4 becomes 1 and the others stay: 7 turns into 1, but 0 and
        // 8 are kept.
        step.on = static_cast<uint8_t> (step.on % 4 != 0 ? 1 : step.on); // mostly on
        break;
    }
    case 2:
    {
        const int slot = in.ConsumeIntegralInRange (0, sceneCount - 1);
        session.scenes[slot] = session.current;
        session.sceneStored[slot] = in.ConsumeBool() ? 1 : in.ConsumeIntegral<uint8_t>();
        break;
    }
    case 3:
        storeCustomScaleMask (session, in.ConsumeIntegral<uint16_t>());
        break;
    case 4:
    {
        // The count is cut to what is left after the offset, so at the session's last byte one
        // byte is written and nothing past the end.
        const auto offset = in.ConsumeIntegralInRange<size_t> (0, sizeof (Session) - 1);
        const auto bytes = in.ConsumeBytes<uint8_t> (std::min<size_t> (16, sizeof (Session) - offset));
        if (bytes.empty())
            break;
        Session edited = session;
        std::memcpy (reinterpret_cast<uint8_t*> (&edited) + offset, bytes.data(), bytes.size());
        replaceSessionBytes (session, &edited);
        break;
    }
    case 5:
        writeDenseTrack (in, track);
        break;
    default:
        track.steps[in.ConsumeIntegralInRange (0, maxSteps - 1)].on ^= 1;
        break;
    }
}

void consumeSession (FuzzedDataProvider& in, Session& session)
{
    switch (in.ConsumeIntegralInRange (0, 3))
    {
    case 0:
        session.resetSession();
        break;
    case 1:
    {
        // Every byte from the input, the rest zero: the whole layout taken as it comes.
        Session raw;
        std::memset (&raw, 0, sizeof raw);
        const auto bytes = in.ConsumeBytes<uint8_t> (sizeof raw);
        if (!bytes.empty())
            std::memcpy (&raw, bytes.data(), bytes.size());
        replaceSessionBytes (session, &raw);
        return;
    }
    default:
        break;
    }

    // Without input the provider would keep returning minimum values, and the remaining rounds
    // would just repeat one edit.
    for (int edits = in.ConsumeIntegralInRange (0, 24); edits > 0 && in.remaining_bytes() > 0; --edits)
        consumeSessionEdit (in, session);
}

void consumeParameterValues (FuzzedDataProvider& in, StepwrightProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (in.ConsumeBool())
            setParameterAsHost (*parameter, consumeHostParameterValue (in));
}
