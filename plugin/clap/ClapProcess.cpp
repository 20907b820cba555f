// The audio thread's side of the instance: one host block becomes one or more processBlock calls,
// with the host's events turned into MIDI and parameter values on the way in and the processor's
// MIDI and the editor's parameter gestures turned into CLAP events on the way out. Nothing here
// allocates or waits: the buffers were sized on activation.

#include "plugin/clap/ClapInstance.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint8_t maxMidiVelocity = 127;

template <typename Event>
const Event* eventAs (const clap::EventHeader& header)
{
    // An event shorter than the struct would be read past its end, so it gives null; a longer one
    // is accepted. The result points into the host's memory and must not be kept after the call.
    return header.size >= sizeof (Event) ? reinterpret_cast<const Event*> (&header) : nullptr;
}

// The size is that of the whole event struct, not of the header alone, and the time counts frames
// from the start of the host's block.
clap::EventHeader headerFor (uint16_t type, uint32_t size, uint32_t time)
{
    return { size, time, clap::coreEventSpaceId, type, 0 };
}

// A parameter event that names a note, key, channel or port automates that one voice, which no
// parameter here has; only the global ones (all wildcards) move a parameter.
bool isGlobal (const clap::EventParamValue& event)
{
    return event.note_id == -1 && event.key == -1 && event.channel == -1;
}

uint8_t midiVelocity (double velocity)
{
    // 0.8 gives 101.6, so 102. The lower bound is 1 because a MIDI note-on with velocity 0 means
    // note-off: 0.001 rounds to 0 and becomes 1, as does NaN or infinity.
    const auto scaled =
        std::isfinite (velocity) ? juce::roundToInt (juce::jlimit (0.0, 1.0, velocity) * 127.0) : 0;
    return static_cast<uint8_t> (juce::jlimit (1, static_cast<int> (maxMidiVelocity), scaled));
}
} // namespace

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    // Null outside process, and inside it when the host supplies no transport; the processor then
    // gets no position at all.
    if (transport == nullptr)
        return {};

    PositionInfo info;
    info.setIsPlaying ((transport->flags & clap::transportIsPlaying) != 0);
    info.setIsRecording ((transport->flags & clap::transportIsRecording) != 0);

    // A tempo that is zero, negative or not finite counts as missing, so it is neither reported
    // nor used to advance the beat position below.
    const bool hasTempo = (transport->flags & clap::transportHasTempo) != 0 &&
                          std::isfinite (transport->tempo) && transport->tempo > 0.0;
    if (hasTempo)
        info.setBpm (transport->tempo);

    if ((transport->flags & clap::transportHasBeatsTimeline) != 0)
    {
        // The host's position is that of the block's first frame, so later chunks must add their
        // own offset: at 120 BPM, a chunk starting 0.1 s into the block is 0.2 beats further on.
        const auto beatsIntoBlock = hasTempo ? secondsIntoBlock * transport->tempo / 60.0 : 0.0;
        // The host's beats are fixed-point integers; dividing as doubles keeps the fraction of a
        // beat.
        info.setPpqPosition (static_cast<double> (transport->song_pos_beats) /
                                 static_cast<double> (clap::beatTimeFactor) +
                             beatsIntoBlock);
    }

    if ((transport->flags & clap::transportHasTimeSignature) != 0 && transport->tsig_num > 0 &&
        transport->tsig_denom > 0)
        info.setTimeSignature (TimeSignature{ transport->tsig_num, transport->tsig_denom });

    return info;
}

clap::ProcessStatus ClapInstance::process (const clap::Process& data)
{
    if (!active)
        return clap::processError;

    // These events carry time 0, so they must go out before any chunk's MIDI: CLAP expects output
    // events in time order.
    sendOutgoingParameterChanges (data.out_events);

    // Borrowed from the host for this call only, and reset below so that getPosition never follows
    // a stale pointer.
    playHead.transport = data.transport;
    uint32_t nextEvent = 0;
    // If maxFramesPerChunk were 512, a block of 1200 frames would run as 512, 512 and 176. The
    // event index carries over from chunk to chunk, so no event is applied twice.
    for (uint32_t first = 0; first < data.frames_count; first += maxFramesPerChunk)
        renderChunk (data, first, std::min (maxFramesPerChunk, data.frames_count - first), nextEvent);

    // Events past the block's end (a host's mistake) still take effect, parameters included.
    const auto eventCount = data.in_events != nullptr ? data.in_events->size (data.in_events) : 0u;
    // With a frame count of 0 no chunk runs, and this loop alone applies the block's parameter
    // changes.
    for (; nextEvent < eventCount; ++nextEvent)
        if (const auto* event = data.in_events->get (data.in_events, nextEvent))
            applyInputEvent (*event, 0);
    midi.clear();
    playHead.transport = nullptr;

    // The output is never promised constant: the built-in sounds may start at any sample.
    for (uint32_t port = 0; port < data.audio_outputs_count && data.audio_outputs != nullptr; ++port)
        data.audio_outputs[port].constant_mask = 0;

    return clap::processContinue;
}

void ClapInstance::renderChunk (const clap::Process& data, uint32_t firstFrame, uint32_t numFrames,
                                uint32_t& nextEvent)
{
    // The same buffer carries MIDI in and out, so the previous chunk's output must be gone before
    // new input is gathered.
    midi.clear();
    const auto eventCount = data.in_events != nullptr ? data.in_events->size (data.in_events) : 0u;
    for (; nextEvent < eventCount; ++nextEvent)
    {
        const auto* event = data.in_events->get (data.in_events, nextEvent);
        if (event == nullptr)
            continue;
        // Events arrive sorted by time, so the first one past this chunk ends the search and stays
        // for the next. In a chunk of 512 frames starting at 512, an event at 700 lands on sample
        // 188 and one at 1024 waits.
        if (event->time >= firstFrame + numFrames)
            break;
        applyInputEvent (*event, static_cast<int> (event->time > firstFrame ? event->time - firstFrame : 0));
    }

    // Must be set before processBlock, during which the processor may ask the play head for its
    // position.
    playHead.secondsIntoBlock = firstFrame / sampleRate;
    juce::AudioBuffer<float> chunk (renderBuffer.getArrayOfWritePointers(), renderBuffer.getNumChannels(),
                                    static_cast<int> (numFrames)); // refers to renderBuffer: no allocation
    processor->processBlock (chunk, midi);

    for (uint32_t port = 0; port < data.audio_outputs_count && data.audio_outputs != nullptr; ++port)
    {
        const auto& output = data.audio_outputs[port];
        for (uint32_t channel = 0; channel < output.channel_count; ++channel)
        {
            // Channel 0 takes the left side, channel 1 and any above it the right; ports other
            // than the first get silence. The render buffer therefore needs at least two channels.
            const float* source =
                port == 0 ? chunk.getReadPointer (static_cast<int> (std::min (channel, 1u))) : nullptr;
            if (output.data32 != nullptr && output.data32[channel] != nullptr)
            {
                // The host's buffers span the whole block, while the render buffer starts again at
                // 0 for each chunk.
                auto* target = output.data32[channel] + firstFrame;
                if (source != nullptr)
                    std::copy (source, source + numFrames, target);
                else
                    std::fill (target, target + numFrames, 0.0f);
            }
            else if (output.data64 != nullptr && output.data64[channel] != nullptr)
            {
                auto* target = output.data64[channel] + firstFrame;
                for (uint32_t i = 0; i < numFrames; ++i)
                    target[i] = source != nullptr ? static_cast<double> (source[i]) : 0.0;
            }
        }
    }

    // After processBlock the buffer holds what the processor left in it, and this must be sent
    // before the next chunk clears it.
    sendMidiOutput (data.out_events, firstFrame, numFrames);
}

void ClapInstance::applyInputEvent (const clap::EventHeader& event, int sampleInChunk)
{
    // Type numbers have meaning only within their own space, so this comes before the switch.
    if (event.space_id != clap::coreEventSpaceId)
        return;

    switch (event.type)
    {
    case clap::eventNoteOn:
        // Keys outside 0..127, the wildcard -1 among them, cannot be a MIDI note and are ignored.
        // CLAP counts channels from 0 and JUCE from 1; a wildcard channel plays on JUCE's channel
        // 1.
        if (const auto* note = eventAs<clap::EventNote> (event);
            note != nullptr && note->key >= 0 && note->key <= 127)
            midi.addEvent (
                juce::MidiMessage::noteOn (juce::jlimit (0, 15, static_cast<int> (note->channel)) + 1,
                                           note->key, midiVelocity (note->velocity)),
                sampleInChunk);
        break;

    case clap::eventNoteOff:
        if (const auto* note = eventAs<clap::EventNote> (event); note != nullptr && note->key >= 0 &&
                                                                 note->key <= 127 && note->channel >= 0 &&
                                                                 note->channel <= 15)
            midi.addEvent (juce::MidiMessage::noteOff (note->channel + 1, note->key), sampleInChunk);
        break;

    case clap::eventMidi:
        // Only channel messages pass, status 0x80 to 0xEF. The length follows from the status:
        // 0x90 uses all three bytes, 0xC0 only two.
        if (const auto* message = eventAs<clap::EventMidi> (event);
            message != nullptr && message->data[0] >= 0x80 && message->data[0] < 0xF0)
            midi.addEvent (message->data, juce::MidiMessage::getMessageLengthFromFirstByte (message->data[0]),
                           sampleInChunk);
        break;

    case clap::eventParamValue:
        // The sample position is not used: the value is set before the chunk is rendered and so
        // holds for all of it. An unknown id is ignored.
        if (const auto* change = eventAs<clap::EventParamValue> (event);
            change != nullptr && isGlobal (*change))
            if (const auto index = parameters.indexOf (change->param_id))
                setParameterFromHost (*index, change->value);
        break;

    default: // choke, expression, modulation, transport, SysEx, MIDI 2: nothing here answers them
        break;
    }
}

void ClapInstance::sendOutgoingParameterChanges (const clap::OutputEvents* out)
{
    outgoing.drain (
        [this, out] (const OutgoingParameterQueue::Change& change)
        {
            // This leaves only the lambda, so the drain goes on and the queue is emptied even when
            // there is nowhere to send the changes.
            if (out == nullptr || out->try_push == nullptr)
                return;

            const auto id = parameters.idAt (change.index);
            if (change.kind == OutgoingParameterQueue::Kind::value)
            {
                clap::EventParamValue event{};
                event.header = headerFor (clap::eventParamValue, sizeof (event), 0);
                event.param_id = id;
                // All wildcards: the change concerns the parameter as a whole, not one voice.
                event.note_id = -1;
                event.port_index = -1;
                event.channel = -1;
                event.key = -1;
                event.value = change.plainValue;
                out->try_push (out, &event.header);
            }
            else
            {
                // A gesture carries no value. The queue keeps its order, so begin and end still
                // enclose the values pushed between them.
                clap::EventParamGesture event{};
                const auto type = change.kind == OutgoingParameterQueue::Kind::gestureBegin
                                      ? clap::eventParamGestureBegin
                                      : clap::eventParamGestureEnd;
                event.header = headerFor (type, sizeof (event), 0);
                event.param_id = id;
                out->try_push (out, &event.header);
            }
        });
}

void ClapInstance::sendMidiOutput (const clap::OutputEvents* out, uint32_t firstFrame, uint32_t numFrames)
{
    if (out == nullptr || out->try_push == nullptr)
        return;

    // A MidiBuffer keeps its events in time order, so they go out in order.
    for (const auto metadata : midi)
    {
        // The event has room for three bytes; longer messages such as SysEx are left out.
        if (metadata.numBytes < 1 || metadata.numBytes > 3)
            continue;

        clap::EventMidi event{};
        // Positions are held inside the chunk, then moved to block time: with 512 frames starting
        // at 512, position 600 becomes 511 and goes out at 1023, still ahead of the next chunk's
        // events.
        event.header =
            headerFor (clap::eventMidi, sizeof (event),
                       firstFrame + static_cast<uint32_t> (juce::jlimit (0, static_cast<int> (numFrames) - 1,
                                                                         metadata.samplePosition)));
        event.port_index = 0;
        std::copy (metadata.data, metadata.data + metadata.numBytes, event.data);
        // Once the host refuses an event, the rest of this chunk's MIDI is dropped.
        if (!out->try_push (out, &event.header))
            return;
    }
}
