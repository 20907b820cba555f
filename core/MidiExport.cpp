/*
 * Turns a pattern into a MIDI file in memory and then puts that file on disk by way of a temporary
 * one. The export method first takes a copy of the pattern under the session lock, so the slow
 * rendering and disk work never hold up the audio thread. The functions it calls get everything
 * through their arguments and share no state. Choosing the default folder is a separate path: the
 * export itself writes to whatever file it is given.
 */
#include "core/MidiExport.h"

#include "core/StepScheduler.h"
#include "core/StepwrightProcessor.h"

#include <algorithm>
#include <array>

namespace
{
constexpr int beatsPerBar = 4;
constexpr double minExportBpm = 20.0;
constexpr int exportStreamBufferSize = 16384;
constexpr int trackNameMetaType = 3;
constexpr int standardMidiFileFormat = 1; // simultaneous tracks
// The product name; also the name an earlier release would have used.
constexpr const char* exportFolderName = "Corvane Sequencer";

juce::MidiMessageSequence makeTempoTrack (double bpm)
{
    juce::MidiMessageSequence tempoTrack;
    // 120 BPM gives 500000. The lower limit also keeps a tempo of 0 from dividing by zero, and
    // caps the value at 3000000.
    const auto microsecondsPerBeat = juce::roundToInt (60'000'000.0 / std::max (bpm, minExportBpm));
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerBeat), 0.0);
    tempoTrack.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);
    return tempoTrack;
}
} // namespace

juce::MidiFile makePatternMidiFile (const Pattern& pattern, const StepSettings& settings, double bpm)
{
    std::array<juce::MidiMessageSequence, trackCount> sequences;
    // Renders beats 0 to 32, which is 30720 ticks at 960 per beat.
    renderPatternEvents (pattern, settings, 0.0, exportBars * beatsPerBar,
                         PatternRenderContext{ sequences, exportTicksPerBeat, exportBars });

    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote (exportTicksPerBeat);
    midiFile.addTrack (makeTempoTrack (bpm));

    for (int t = 0; t < trackCount; ++t)
    {
        auto& sequence = sequences[(size_t)t];
        // Silent tracks are left out, but the names keep the pattern's numbering: if only tracks 1
        // and 3 play, the file holds the tempo track, "Track 1" and "Track 3".
        if (sequence.getNumEvents() == 0)
            continue;

        // Lands after the events already at tick 0, so a note-on there precedes the name.
        sequence.addEvent (
            juce::MidiMessage::textMetaEvent (trackNameMetaType, "Track " + juce::String (t + 1)), 0.0);
        midiFile.addTrack (sequence);
    }
    return midiFile;
}

bool writeMidiFileReplacing (const juce::MidiFile& midiFile, const juce::File& target)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    // Its destructor deletes the temporary file, so the early returns below need no cleanup.
    const juce::TemporaryFile temporary (target);
    juce::int64 bytesWritten = 0;
    {
        // The inner scope closes the stream before the size is read and the file moved; Windows
        // may refuse to move a file that is still open.
        juce::FileOutputStream stream (temporary.getFile(), exportStreamBufferSize);
        if (!stream.openedOk() || !midiFile.writeTo (stream, standardMidiFileFormat))
            return false;
        stream.flush();
        if (stream.getStatus().failed())
            return false;
        bytesWritten = stream.getPosition();
    }

    // FileOutputStream::flush drops the result of a short final write, so the size on disk is
    // the proof that everything arrived.
    return temporary.getFile().getSize() == bytesWritten && temporary.overwriteTargetFileWithTemporary();
}

juce::File chooseMusicSubfolder (const juce::String& current, const juce::String& legacy)
{
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    const auto newDir = music.getChildFile (current);
    const auto oldDir = music.getChildFile (legacy);

    // With both folders present the current name wins, and with neither its path is returned
    // although nothing exists there yet.
    const bool newDirMissing = newDir.getFullPathName().isEmpty() || !newDir.exists();
    if (oldDir.getFullPathName().isNotEmpty() && oldDir.exists() && newDirMissing)
        return oldDir;
    return newDir;
}

juce::File getExportFolder()
{
    const auto folder = chooseMusicSubfolder (exportFolderName, exportFolderName);
    if (!folder.exists())
        folder.createDirectory(); // a failure still leaves the dialog its path
    return folder;
}

bool StepwrightProcessor::exportMidiFile (const juce::File& file)
{
    const Pattern pattern = getPatternSnapshot();

    // Export at the transpose being heard.
    StepSettings settings = makeStepSettings();
    // The two transposes add up: a parameter of 2 and a keys transpose of 5 export 7 semitones up.
    settings.transpose += engine.keysTranspose.load();

    return writeMidiFileReplacing (makePatternMidiFile (pattern, settings, engine.currentBpm.load()), file);
}
