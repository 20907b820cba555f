#include "core/MidiExport.h"
#include "core/StepwrightProcessor.h"

#include "tests/core/ProcessorBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
#include "support/FileSizeLimit.h"
#endif

// The export through a real processor, read back from the written file.

namespace
{
// A file that cannot be loaded gives an empty vector, so the callers that slice the bytes check
// the size first.
std::vector<uint8_t> fileBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    const auto* bytes = static_cast<const uint8_t*> (data.getData());
    return { bytes, bytes + data.getSize() };
}

// Meta event type 3 is the track name in a standard MIDI file. The first one wins, and a track
// without one gives an empty string.
juce::String trackName (const juce::MidiMessageSequence& track)
{
    for (const auto* event : track)
        if (event->message.isTextMetaEvent() && event->message.getMetaEventType() == 3)
            return event->message.getTextFromTextMetaEvent();
    return {};
}

// A note-on reduced to what the tests compare. The tick is a double because JUCE time stamps are;
// nothing converts them to seconds after reading, so they stay in file ticks.
struct Note
{
    double tick;
    int note, velocity, channel;
};

// Keeps the order of the track. With its default argument isNoteOn() leaves out note-ons of
// velocity 0, which count as note-offs.
std::vector<Note> noteOns (const juce::MidiMessageSequence& track)
{
    std::vector<Note> notes;
    for (const auto* event : track)
        if (event->message.isNoteOn())
            notes.push_back ({ event->message.getTimeStamp(), event->message.getNoteNumber(),
                               event->message.getVelocity(), event->message.getChannel() });
    return notes;
}

class MidiExport : public ::testing::Test
{
protected:
    // The file, read back; fails the test when the export reports failure.
    juce::MidiFile exportAndRead()
    {
        juce::MidiFile midiFile;
        if (!processor.exportMidiFile (target.getFile()))
        {
            // A fatal ASSERT needs a function returning void, so the failure is recorded here and
            // an empty MidiFile goes back to the caller.
            ADD_FAILURE() << "export failed";
            return midiFile;
        }
        // The false stops JUCE from adding note-offs for notes that lack them, so the tests see
        // the events the export really wrote.
        juce::FileInputStream in (target.getFile());
        EXPECT_TRUE (midiFile.readFrom (in, false));
        return midiFile;
    }

    // The pointer belongs to midiFile, so the caller must keep that object in a variable while it
    // uses the track. A name that is not there gives nullptr.
    const juce::MidiMessageSequence* trackNamed (const juce::MidiFile& midiFile, const juce::String& name)
    {
        for (int i = 0; i < midiFile.getNumTracks(); ++i)
            if (trackName (*midiFile.getTrack (i)) == name)
                return midiFile.getTrack (i);
        return nullptr;
    }

    juce::StringArray trackNames (const juce::MidiFile& midiFile)
    {
        juce::StringArray names;
        // Starts at 1 because track 0 is the tempo track.
        for (int i = 1; i < midiFile.getNumTracks(); ++i)
            names.add (trackName (*midiFile.getTrack (i)));
        return names;
    }

    // Counts from 0, so track (1) is the one exported as "Track 2". The reference leads into the
    // live session, and an edit through it shows in the next export.
    Track& track (int t) { return processor.session->current.tracks[t]; }

    StepwrightProcessor processor;
    juce::TemporaryFile target{ ".mid" };
};
} // namespace

// Tracks missing from the list have no chunk at all. Track 2 is one of them here, and it appears
// in a later test once one of its steps is on.
TEST_F (MidiExport, NewSessionGivesTheTempoTrackAndSixNamedTracks)
{
    const auto midiFile = exportAndRead();
    EXPECT_EQ (midiFile.getTimeFormat(), 960);
    EXPECT_EQ (trackNames (midiFile),
               juce::StringArray ({ "Track 1", "Track 3", "Track 4", "Track 5", "Track 7", "Track 9" }));

    // Header and tempo track, to the byte: format 1, 7 tracks, 960 ticks; 124 BPM before any
    // block is 483,871 microseconds (0x07621F) a beat; 4/4.
    const std::vector<uint8_t> header{ 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 7, 0x03, 0xC0 };
    // The length 19 is 7 bytes of tempo event, 8 of time signature and 4 of end of track, delta
    // times included. With the 8 bytes of chunk head the track takes 27 bytes, from offset 14 to
    // 41.
    const std::vector<uint8_t> tempoTrack{ 'M',  'T',  'r',  'k',  0,    0,    0,    19,   0,
                                           0xFF, 0x51, 0x03, 0x07, 0x62, 0x1F, 0,    0xFF, 0x58,
                                           0x04, 0x04, 0x02, 0x01, 0x60, 0,    0xFF, 0x2F, 0x00 };
    // Track 1 opens with its note-on at tick 0, then its name.
    const std::vector<uint8_t> track1Start{ 'M',  'T',  'r',  'k', 0,   0,   0,   0,   0x00, 0x90, 36, 118,
                                            0x00, 0xFF, 0x03, 7,   'T', 'r', 'a', 'c', 'k',  ' ',  '1' };

    const auto bytes = fileBytes (target.getFile());
    // Fatal, because the slices below would otherwise run past the end of a short file.
    ASSERT_GT (bytes.size(), header.size() + tempoTrack.size() + track1Start.size());
    EXPECT_EQ (std::vector<uint8_t> (bytes.begin(), bytes.begin() + 14), header);
    EXPECT_EQ (std::vector<uint8_t> (bytes.begin() + 14, bytes.begin() + 41), tempoTrack);
    auto track1 =
        std::vector<uint8_t> (bytes.begin() + 41, bytes.begin() + 41 + (std::ptrdiff_t)track1Start.size());
    // The length depends on all the notes of the track, so it is zeroed and just the opening of
    // the chunk is compared.
    std::fill (track1.begin() + 4, track1.begin() + 8, 0); // chunk length
    EXPECT_EQ (track1, track1Start);
}

namespace
{
// FNV-1a, 64 bits: a fixed fingerprint of a file's bytes.
uint64_t fingerprint (const std::vector<uint8_t>& bytes)
{
    // The order of the two operations makes this the 1a variant: the byte is mixed in before the
    // multiplication. The product wraps modulo 2^64, which is well defined for unsigned types. A
    // change to either constant or to the order would invalidate all the pinned hashes.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}
} // namespace

// Files of patterns whose notes never touch the next strike of the same note, pinned to the byte
// as earlier releases wrote them: how note lengths are decided must not move anything else.
TEST_F (MidiExport, CleanPatternsExportTheSameBytesAsBefore)
{
    struct Case
    {
        const char* what;
        float swing;
        float style;
        bool repeatsOn;
        size_t size;
        uint64_t hash;
    };
    // The five cases without repeat steps share the size 2236, so among them the hash alone tells
    // one swing timing from another.
    const Case cases[] = {
        { "starter pattern", 0.0f, 0.0f, false, 2236, 0xA75F55B239FEC67Aull },
        { "Classic swing 60 %", 60.0f, 0.0f, false, 2236, 0xB0D7CB9BFCDF0904ull },
        { "Tight swing 60 %", 60.0f, 1.0f, false, 2236, 0xD3A4949B4BB12C96ull },
        { "Lazy swing 60 %", 60.0f, 2.0f, false, 2236, 0xD5D8FC18A062BFB8ull },
        { "Push swing 60 %", 60.0f, 3.0f, false, 2236, 0x88343D3908D5C5A4ull },
        { "starter with its repeat steps on", 0.0f, 0.0f, true, 2617, 0xB4D4037839D789E0ull },
    };
    for (const auto& c : cases)
    {
        processor.newSession();
        // Swing, style and both steps are written for each case, off as well as on, so no case
        // depends on what the one before left in them.
        processor.setParameterValue ("swing", c.swing);
        processor.setParameterValue ("style", c.style);
        track (6).steps[4].on = c.repeatsOn ? 1 : 0;
        track (4).steps[14].on = c.repeatsOn ? 1 : 0;
        // The parsed result is not needed; the call writes the file and checks that it can be
        // read.
        exportAndRead();

        const auto bytes = fileBytes (target.getFile());
        EXPECT_EQ (bytes.size(), c.size) << c.what;
        EXPECT_EQ (fingerprint (bytes), c.hash) << c.what;
    }
}

TEST_F (MidiExport, TempoIsTheOneTheEngineRuns)
{
    processor.setParameterValue ("tempo", 120.0f);
    // Runs one block between the parameter change and the export, in which the engine can take up
    // the new tempo.
    processBlocks (processor, 1, 64);
    exportAndRead();

    const auto bytes = fileBytes (target.getFile());
    ASSERT_GT (bytes.size(), 29u);
    // Offset 23 is 14 bytes of header, 8 of chunk head and 1 of delta time. The tempo event
    // follows with 60,000,000 / 120 = 500,000, which is 0x07A120.
    EXPECT_EQ (std::vector<uint8_t> (bytes.begin() + 23, bytes.begin() + 29),
               (std::vector<uint8_t>{ 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 }))
        << "500,000 microseconds a beat";
}

TEST_F (MidiExport, MutedTracksHaveNoChunk)
{
    processor.setParameterValue ("mute1", 1.0f);
    EXPECT_EQ (trackNames (exportAndRead()),
               juce::StringArray ({ "Track 3", "Track 4", "Track 5", "Track 7", "Track 9" }));

    for (int n = 1; n <= trackCount; ++n)
        processor.setParameterValue ("mute" + juce::String (n), 1.0f);
    // With all tracks muted the file is still written and holds the tempo track alone.
    EXPECT_EQ (exportAndRead().getNumTracks(), 1);
}

TEST_F (MidiExport, EightBarsOfNotesWithNoteOffsCutAtTheEnd)
{
    // Track 2: one step of two steps' length at the end of its loop, so its last note would end
    // a quarter beat after beat 32.
    track (1).steps[15].on = 1;
    // Length is a percentage of one step: 200 makes half a beat from a quarter-beat step, so the
    // last note, at beat 31.75, would run to 32.25.
    track (1).steps[15].length = 200;
    const auto midiFile = exportAndRead();

    const auto* track2 = trackNamed (midiFile, "Track 2");
    ASSERT_NE (track2, nullptr);
    const auto notes = noteOns (*track2);
    ASSERT_EQ (notes.size(), 8u) << "eight passes of 16 steps at 1/16";
    // Step 15 starts at 15 x 0.25 = 3.75 beats, and the eighth pass adds 7 x 4 = 28 beats to that.
    EXPECT_DOUBLE_EQ (notes.front().tick, 3.75 * 960);
    EXPECT_DOUBLE_EQ (notes.back().tick, 31.75 * 960);

    // The last event is the end-of-track marker, so the note-off is the one before it. Uncut it
    // would lie at 32.25 x 960 = 30,960 ticks.
    const auto* lastNoteOff = track2->getEventPointer (track2->getNumEvents() - 2);
    EXPECT_TRUE (lastNoteOff->message.isNoteOff());
    EXPECT_DOUBLE_EQ (lastNoteOff->message.getTimeStamp(), 30720.0);
    EXPECT_TRUE (track2->getEventPointer (track2->getNumEvents() - 1)->message.isEndOfTrackMetaEvent());

    for (int i = 0; i < midiFile.getNumTracks(); ++i)
        EXPECT_LE (midiFile.getTrack (i)->getEndTime(), 30720.0) << "track " << i;
    EXPECT_EQ (noteOns (*trackNamed (midiFile, "Track 1")).size(), 32u);
}

TEST_F (MidiExport, KeyTracksExportAtTheTransposeHeard)
{
    // Root D, the default Minor scale (D E F G A Bb C), transpose 3 plus 5 from MIDI keys: the
    // bass note 36 + 8 is raised into the scale to A (45), and the step pitches count scale
    // steps from there (+2 is C 48, +3 is D 50).
    processor.setParameterValue ("root", 2.0f);
    processor.setParameterValue ("transpose", 3.0f);
    // Set directly in the engine in place of playing MIDI keys.
    processor.engine.keysTranspose = 5;
    const auto midiFile = exportAndRead();

    const auto bass = noteOns (*trackNamed (midiFile, "Track 9"));
    // Five hits a pass over eight passes, which is why the loop below can compare with index i %
    // 5.
    ASSERT_EQ (bass.size(), 40u);
    const int expected[] = { 45, 48, 45, 45, 50 }; // steps 0, 3, 7, 10, 13
    for (size_t i = 0; i < bass.size(); ++i)
    {
        EXPECT_EQ (bass[i].note, expected[i % 5]) << "hit " << i;
        EXPECT_EQ (bass[i].channel, 2);
    }
    for (const auto& kick : noteOns (*trackNamed (midiFile, "Track 1")))
        EXPECT_EQ (kick.note, 36) << "tracks without KEY ignore root, scale and transpose";
}

TEST_F (MidiExport, RandomDirectionAndChanceMatchLivePlayback)
{
    // Track 2, random direction, every step on at 50 % chance, each step its own note: which
    // step played is in the note number.
    Track& t = track (1);
    t.direction = 3;
    t.channel = 5;
    // The seventh value sets the step's own note. The cast is required, since braces refuse to
    // narrow an int to int8_t.
    for (int i = 0; i < 16; ++i)
        t.steps[i] = Step{ 1, 100, 50, 1, 50, 0, static_cast<int8_t> (i), 0 };
    processor.setParameterValue ("tempo", 120.0f);
    processor.setParameterValue ("sounds", 0.0f);
    processor.prepareToPlay (48000.0, 512);

    // 32 beats at 120 BPM and 48 kHz: 1500 blocks of 512 samples, 24,000 samples a beat.
    processor.engine.running = true;
    const auto live = processBlocks (processor, 1500, 512);
    processor.engine.running = false;
    // The two runs can agree because random direction and chance are hashes of step number and
    // track, not draws from a generator whose state moves on.
    const auto midiFile = exportAndRead();

    std::vector<Note> liveNotes;
    // Channel 5 singles out track 2 in the live stream. The sample position turns into ticks: one
    // step of 6,000 samples is 6,000 x 960 / 24,000 = 240 ticks.
    for (const auto& event : live)
        if (event.message.isNoteOn() && event.message.getChannel() == 5)
            liveNotes.push_back ({ double (event.sample) * 960.0 / 24000.0, event.message.getNoteNumber(),
                                   event.message.getVelocity(), 5 });
    const auto exported = noteOns (*trackNamed (midiFile, "Track 2"));

    ASSERT_EQ (exported.size(), liveNotes.size());
    // Loose bounds around the expected 64 hits. They catch a chance that is ignored, which would
    // give 128 notes or none in both lists.
    EXPECT_GT (exported.size(), 40u);
    EXPECT_LT (exported.size(), 90u) << "about half of 128 steps";
    for (size_t i = 0; i < exported.size(); ++i)
    {
        EXPECT_EQ (exported[i].note, liveNotes[i].note) << "hit " << i;
        // One tick is 25 samples here, which leaves room for rounding to whole samples and whole
        // ticks.
        EXPECT_NEAR (exported[i].tick, liveNotes[i].tick, 1.0) << "hit " << i;
    }
}

//==============================================================================================
// Writing

namespace
{
juce::Array<juce::File> filesIn (const juce::File& folder)
{
    // Lists folders and hidden files as well, so a leftover of any kind shows up in the
    // comparison.
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false);
}
} // namespace

TEST_F (MidiExport, ReplacesAnExistingFileAndLeavesNoTemporaryFile)
{
    // TemporaryFile just picks an unused name; the test makes a folder of it.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("pattern.mid");
    ASSERT_TRUE (file.replaceWithText ("an older export"));

    EXPECT_TRUE (processor.exportMidiFile (file));
    juce::FileInputStream in (file);
    juce::MidiFile midiFile;
    EXPECT_TRUE (midiFile.readFrom (in, false));
    EXPECT_EQ (midiFile.getNumTracks(), 7);
    EXPECT_EQ (filesIn (folder.getFile()), juce::Array<juce::File> ({ file }));
}

TEST_F (MidiExport, UnwritableTargetsFail)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());

    // The export must not create the missing parent folder, which the exists() check confirms.
    const auto inMissingFolder = folder.getFile().getChildFile ("missing").getChildFile ("pattern.mid");
    EXPECT_FALSE (processor.exportMidiFile (inMissingFolder));
    EXPECT_FALSE (inMissingFolder.exists());

    const auto aFolder = folder.getFile().getChildFile ("a folder");
    // create() also makes the parent folder, so the target is a folder with something in it that a
    // replacement would destroy.
    ASSERT_TRUE (aFolder.getChildFile ("kept.txt").create().wasOk());
    EXPECT_FALSE (processor.exportMidiFile (aFolder));
    EXPECT_TRUE (aFolder.getChildFile ("kept.txt").existsAsFile());

    EXPECT_FALSE (processor.exportMidiFile (juce::File()));
    EXPECT_EQ (filesIn (folder.getFile()), juce::Array<juce::File> ({ aFolder }));
}

// POSIX only (setrlimit): Windows has no way to make a write fail half-way.
#if JUCE_LINUX || JUCE_MAC
// A write that fails half-way (here: the process may not write more than 64 bytes into a file)
// must report failure and leave the previous export as it was.
TEST_F (MidiExport, FailedWriteKeepsThePreviousFile)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("pattern.mid");
    ASSERT_TRUE (file.replaceWithText ("an older export, longer than the limit below, which must survive"));

    // Starts as true, so the check below passes only if the export itself returned false.
    bool written = true;
    {
        // The inner block ends the limit right after the export, so that the checks run without
        // it.
        const ScopedFileSizeLimit limit (64);
        ASSERT_TRUE (limit.isActive());
        written = processor.exportMidiFile (file);
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (file.loadFileAsString(), "an older export, longer than the limit below, which must survive");
    EXPECT_EQ (filesIn (folder.getFile()), juce::Array<juce::File> ({ file }));
}
#endif

//==============================================================================================
// Export folder

// Linux only: there the music folder follows $HOME; Windows' follows no variable a test could set.
#if JUCE_LINUX
namespace
{
// Points the user's music folder (~/Music, ~ from $HOME) into a temporary folder.
class ScopedHomeFolder
{
public:
    ScopedHomeFolder()
    {
        home.getFile().createDirectory();
        // Copied into a String before setenv, because that call may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHomeFolder()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
    }
    juce::File music() const { return home.getFile().getChildFile ("Music"); }

private:
    juce::TemporaryFile home;
    juce::String previous;
};
} // namespace

TEST (ExportFolder, IsCreatedInTheMusicFolder)
{
    const ScopedHomeFolder home;
    // Fatal, so that getExportFolder cannot create its folder in the real music folder if the
    // redirection did not take hold.
    ASSERT_EQ (juce::File::getSpecialLocation (juce::File::userMusicDirectory), home.music());

    const auto folder = getExportFolder();
    EXPECT_EQ (folder, home.music().getChildFile ("Corvane Sequencer"));
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_EQ (getExportFolder(), folder);
}

TEST (ExportFolder, LegacyFolderIsUsedOnlyWhileTheCurrentOneIsMissing)
{
    const ScopedHomeFolder home;
    const auto current = home.music().getChildFile ("New");
    const auto legacy = home.music().getChildFile ("Old");

    // With neither folder present the current name is chosen but not created: had this call made
    // "New", the next one could not return "Old".
    EXPECT_EQ (chooseMusicSubfolder ("New", "Old"), current);
    ASSERT_TRUE (legacy.createDirectory());
    EXPECT_EQ (chooseMusicSubfolder ("New", "Old"), legacy);
    ASSERT_TRUE (current.createDirectory());
    EXPECT_EQ (chooseMusicSubfolder ("New", "Old"), current);
}
#endif
