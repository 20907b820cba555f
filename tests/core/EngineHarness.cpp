/*
 * Feeds the engine blocks of MIDI and audio and turns what it writes into notes on one absolute
 * sample clock. A single MIDI buffer carries the incoming messages in and the engine's output
 * back, and each block's notes are appended to a running history. A separate check walks such a
 * history, tracking which notes sound, and words the first problem as text.
 */
#include "core/EngineHarness.h"

#include <map>
#include <utility>

EngineHarness::EngineHarness()
    : session (std::make_unique<Session>())
{
    session->resetSession();
    engine.session = session.get();
    engine.prepare (rate, maxBlock);

    settings.tempo = 120.0f;
    settings.hostSync = false;
    settings.builtInSounds = false;
    settings.midiKeysMode = 0;

    midi.ensureSize (4096);
}

std::vector<NoteEvent> EngineHarness::processBlock (int numSamples, const std::vector<IncomingMidi>& incoming)
{
    midi.clear();
    for (const auto& in : incoming)
        midi.addEvent (in.message, in.offset);

    // A copy, so the per-block fields set below never end up in host.
    PlayContext ctx = host;
    ctx.numSamples = numSamples;
    ctx.midi = withMidi ? &midi : nullptr;
    ctx.left = withAudio ? audio.getWritePointer (0) : nullptr;
    ctx.right = withAudio ? audio.getWritePointer (1) : nullptr;
    engine.process (ctx, settings);

    std::vector<NoteEvent> written;
    if (withMidi)
    {
        for (const auto meta : midi)
        {
            // Splits the status byte: 0x93 gives 0x90, a note-on, and channel 3 + 1 = 4. A note-on
            // with velocity 0 stays a note-on, so findNoteOffFault can report it.
            const int status = meta.data[0] & 0xF0;
            if (meta.numBytes == 3 && (status == 0x90 || status == 0x80))
                written.push_back ({ samplesDone + meta.samplePosition, status == 0x90, meta.data[1],
                                     (meta.data[0] & 0x0F) + 1, meta.data[2] });
            else
                ++otherMessages;
        }
    }
    events.insert (events.end(), written.begin(), written.end());

    samplesDone += numSamples;
    if (followHost)
        host.hostPpq += numSamples * engine.beatsPerSample;
    return written;
}

void EngineHarness::run (int64_t totalSamples, int blockSize)
{
    // 1000 samples in blocks of 512 run as 512 and 488. blockSize must be above 0 for the loop to
    // end, and at most maxBlock, the length of the audio buffer.
    for (int64_t done = 0; done < totalSamples; done += blockSize)
        processBlock (static_cast<int> (std::min<int64_t> (blockSize, totalSamples - done)));
}

std::string describe (const NoteEvent& e)
{
    return std::string (e.on ? "note-on " : "note-off ") + std::to_string (e.note) + " ch " +
           std::to_string (e.channel) + " vel " + std::to_string (e.velocity) + " at " +
           std::to_string (e.sample);
}

std::string findNoteOffFault (const std::vector<NoteEvent>& events)
{
    std::map<std::pair<int, int>, bool> sounding;
    for (const auto& e : events)
    {
        // A key seen for the first time is inserted as false, so a leading note-off counts as
        // having no note-on.
        bool& isOn = sounding[{ e.note, e.channel }];
        if (e.on && isOn)
            return describe (e) + " while the note still sounds";
        if (!e.on && !isOn)
            return describe (e) + " without a note-on";
        if (e.on && e.velocity == 0)
            return describe (e) + ": a note-on needs a velocity";
        if (!e.on && e.velocity != 0)
            return describe (e) + ": note-offs have velocity 0";
        isOn = e.on;
    }
    for (const auto& [key, isOn] : sounding)
        if (isOn)
            return "note " + std::to_string (key.first) + " ch " + std::to_string (key.second) +
                   " never ended";
    return {};
}

std::vector<NoteEvent> noteOns (const std::vector<NoteEvent>& events)
{
    std::vector<NoteEvent> ons;
    for (const auto& e : events)
        if (e.on)
            ons.push_back (e);
    return ons;
}
