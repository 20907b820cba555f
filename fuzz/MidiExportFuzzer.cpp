// The MIDI export: a session and parameter values from the input, exported by a real processor
// into a file and read back with juce::MidiFile. The export must succeed; every track after the
// tempo track must end each note it starts, and every event must lie inside the 8 bars.

#include "fuzz/FuzzSupport.h"

#include "core/MidiExport.h"

#include <array>
#include <cstdlib>

#include <unistd.h>

namespace
{
constexpr double exportEndTick = exportBars * 4.0 * exportTicksPerBeat;

// A folder of this process's own for the exported file, made at start and removed at exit.
const juce::File* exportFolder = nullptr;

// Every key of a track must read on, off, on, off...: a note ends before the next one of its key
// starts (at one tick the note-off comes first), and no note-off comes without a sounding note.

void expectTrackBalanced (const juce::MidiMessageSequence& track, int index)
{
    std::array<int, 16 * 128> sounding{}; // note-ons minus note-offs so far, per channel and note
    for (const auto* event : track)
    {
        const auto& message = event->message;
        const auto tick = message.getTimeStamp();
        if (!(tick >= 0.0 && tick <= exportEndTick))
            fuzzFailure ("track %d has an event at tick %f, outside the 8 bars", index, tick);
        if (!message.isNoteOnOrOff())
            continue;

        auto& count =
            sounding[static_cast<size_t> ((message.getChannel() - 1) * 128 + message.getNoteNumber())];
        count += message.isNoteOn() ? 1 : -1;
        if (count < 0 || count > 1)
            fuzzFailure ("track %d: note %d at tick %f: %s", index, message.getNoteNumber(), tick,
                         count > 1 ? "a note-on while the note sounds" : "a note-off without a note-on");
    }
    for (size_t key = 0; key < sounding.size(); ++key)
        if (sounding[key] > 0)
            fuzzFailure ("track %d: note %d, channel %d, never ends", index, static_cast<int> (key % 128),
                         static_cast<int> (key / 128) + 1);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseFuzzProcess();
    exportFolder = new juce::File (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("corvane-export-fuzz-" + juce::String (getpid())));
    exportFolder->createDirectory();
    std::atexit ([] { exportFolder->deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider in (data, size);
    StepwrightProcessor processor;
    consumeSession (in, *processor.session);
    consumeParameterValues (in, processor);
    processor.soloMask = in.ConsumeBool() ? in.ConsumeIntegral<int32_t>() : 0;
    processor.engine.keysTranspose = in.ConsumeIntegralInRange (-60, 67); // what "Keys transpose" notes set
    processor.engine.currentBpm = in.ConsumeFloatingPointInRange (20.0, 400.0);

    const auto target = exportFolder->getChildFile ("export.mid");
    if (!processor.exportMidiFile (target))
        fuzzFailure ("the export failed");

    juce::FileInputStream stream (target);
    juce::MidiFile midiFile;
    if (!midiFile.readFrom (stream, false))
        fuzzFailure ("the exported file does not read back");
    if (midiFile.getNumTracks() < 1 || midiFile.getNumTracks() > 1 + trackCount)
        fuzzFailure ("the exported file has %d tracks", midiFile.getNumTracks());

    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        expectTrackBalanced (*midiFile.getTrack (t), t);
    return 0;
}
