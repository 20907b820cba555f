/*
 * Checks the sequencer processor from the outside, as a host would drive it, and through the
 * engine and session it exposes. Most tests set parameters or public fields first, then either
 * call makeStepSettings to see how those inputs are resolved, or pass blocks to processBlock and
 * inspect the audio, the MIDI and the state the engine publishes. Timing comes from a fake play
 * head or from the engine's own running switch, which must be set before the first block if notes
 * are expected. Several tests build extra processors where state left by an earlier case would
 * spoil the next one.
 */
#include "core/StepwrightProcessor.h"
#include "support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// At 512 samples a block is far shorter than a beat at 124 BPM (about 23,226 samples), so a first
// block started at the beginning of the pattern reaches step 0 and no later step.
constexpr int blockSize = 512;
constexpr double sampleRate = 48000.0;

// A host transport that the test sets field by field; a field left empty is one the host does not give.
struct TestPlayHead : juce::AudioPlayHead
{
    // Builds the answer anew from the fields on each call, so a test can change the transport
    // between two blocks. Returning an empty Optional means the host has no position at all, which
    // differs from a position whose tempo or quarter-note field is empty.
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (isPlaying);
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        return info;
    }

    bool hasPosition = true;
    bool isPlaying = false;
    juce::Optional<double> bpm;
    juce::Optional<double> ppq;
};

// Reduces a MIDI event to what the tests compare. Channels count from 1, as JUCE reports them;
// velocity and sample position are dropped.
struct NoteOn
{
    int channel;
    int note;
};

// Keeps the buffer's time order. JUCE's isNoteOn is false for a note-on with velocity 0, so events
// that really mean note-off are not counted.
std::vector<NoteOn> noteOnsIn (const juce::MidiBuffer& midi)
{
    std::vector<NoteOn> notes;
    for (const auto event : midi)
        if (event.getMessage().isNoteOn())
            notes.push_back ({ event.getMessage().getChannel(), event.getMessage().getNoteNumber() });
    return notes;
}

// GoogleTest builds a new fixture for each test, so parameters, solo bits and engine position
// never carry over from one test to another. The processor is already prepared when a test body
// starts.
class Processor : public ::testing::Test
{
protected:
    Processor() { processor.prepareToPlay (sampleRate, blockSize); }

    // Plays blocks on the processor's own transport (no host position) and collects the note-ons.
    std::vector<NoteOn> playInternally (int numBlocks)
    {
        // The switch stays on after the call, so a second call would continue from where the
        // engine stopped instead of starting the pattern again.
        processor.engine.running = true;
        juce::AudioBuffer<float> buffer (2, blockSize);
        std::vector<NoteOn> notes;
        for (int i = 0; i < numBlocks; ++i)
        {
            // A new buffer per block keeps the engine's input empty. Reusing one would feed the
            // last block's output back in as incoming MIDI, because processBlock reads and writes
            // the same buffer.
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            const auto blockNotes = noteOnsIn (midi);
            notes.insert (notes.end(), blockNotes.begin(), blockNotes.end());
        }
        return notes;
    }

    StepwrightProcessor processor;
};

// The starter pattern's first block at 124 BPM holds step 0 of tracks 1, 4, 7 and 9.
constexpr int notesOnStepZero = 4;
// One bar at 124 BPM and 48 kHz: 4 beats of 23,226 samples.
constexpr int blocksPerBar = 4 * 23226 / blockSize;
} // namespace

TEST_F (Processor, DescribesItselfToTheHost)
{
    EXPECT_EQ (processor.getName(), "Corvane Sequencer");
    EXPECT_EQ (processor.getTailLengthSeconds(), 2.0);
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Pattern");
    EXPECT_EQ (processor.getProgramName (5), "Pattern");
    EXPECT_EQ (processor.getBusCount (true), 0);
    // Asserted, not expected, because getBus would give a null pointer for a missing bus and the
    // next lines dereference it.
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // createEditor hands ownership to the caller. The unique_ptr deletes the editor at the end of
    // the test body, while the fixture's processor is still alive, which a JUCE editor needs.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    EXPECT_NE (editor, nullptr);
}

TEST_F (Processor, AcceptsExactlyAStereoMainOutput)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        juce::Array<Set> inputs, outputs;
        bool supported;
    };
    const Case cases[] = {
        { {}, { Set::stereo() }, true },
        { { Set::mono() }, { Set::stereo() }, true }, // inputs are not looked at
        { { Set::stereo(), Set::stereo() }, { Set::stereo() }, true },
        { {}, { Set::mono() }, false },
        { {}, { Set::create5point1() }, false },
        { {}, { Set::disabled() }, false },
        { {}, {}, false },
        { { Set::stereo() }, {}, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses = c.inputs;
        layout.outputBuses = c.outputs;
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported)
            << c.inputs.size() << " inputs, " << c.outputs.size() << " outputs";
    }
}

// The buffer size is the larger of the host's block size and 8192: 512 gives 8192, while 16384
// gives 16384. Preparing twice on one processor also shows that a later call replaces the earlier
// rate and size.
TEST_F (Processor, PrepareGivesTheEngineRoomForAtLeast8192Samples)
{
    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.engine.sampleRate, 44100.0);
    EXPECT_EQ (processor.engine.mixBuffer.size(), 8192u);

    processor.prepareToPlay (48000.0, 16384);
    EXPECT_EQ (processor.engine.sampleRate, 48000.0);
    EXPECT_EQ (processor.engine.mixBuffer.size(), 16384u);
}

// Uses no fixture, since the fixture calls prepareToPlay. What is seen here is therefore the work
// of the constructor alone: an engine that already has a rate, a buffer and a session before any
// host call.
TEST (ProcessorConstruction, PointsThePreparedEngineAtTheStarterSession)
{
    StepwrightProcessor processor;
    ASSERT_NE (processor.session, nullptr);
    EXPECT_EQ (processor.engine.session, processor.session.get());
    EXPECT_EQ (processor.engine.sampleRate, 48000.0);
    EXPECT_EQ (processor.engine.mixBuffer.size(), 8192u);
    EXPECT_EQ (processor.engine.currentStep[0].load(), -1);
    EXPECT_EQ (processor.soloMask.load(), 0);
    EXPECT_EQ (processor.sessionVersion.load(), 0);
    EXPECT_EQ (processor.editSeedCounter, 1);

    Session starter;
    starter.resetSession();
    // Compares the raw bytes, so the constructor's session must equal a freshly reset one bit for
    // bit, padding included. A field that resetSession left unset could make this fail at random.
    EXPECT_EQ (std::memcmp (processor.session.get(), &starter, sizeof (Session)), 0);

    for (const auto* raw : processor.rawParameters)
        EXPECT_NE (raw, nullptr);
}

// The raw array is indexed by constants while parameters are named from 1, so mute5 sits at
// rawFirstMute + 4 and level12 at rawFirstLevel + 11. Sounds is left at its default of 1, which
// tells it apart from sync, set to 0.
TEST_F (Processor, RawParametersFollowTheAudioThreadsOrder)
{
    processor.setParameterValue ("sync", 0.0f);
    processor.setParameterValue ("volume", 33.0f);
    processor.setParameterValue ("mute5", 1.0f);
    processor.setParameterValue ("level12", 41.0f);

    EXPECT_EQ (processor.rawParameters[StepwrightProcessor::rawSync]->load(), 0.0f);
    EXPECT_EQ (processor.rawParameters[StepwrightProcessor::rawSounds]->load(), 1.0f);
    EXPECT_EQ (processor.rawParameters[StepwrightProcessor::rawVolume]->load(), 33.0f);
    EXPECT_EQ (processor.rawParameters[StepwrightProcessor::rawFirstMute + 4]->load(), 1.0f);
    EXPECT_EQ (processor.rawParameters[StepwrightProcessor::rawFirstLevel + 11]->load(), 41.0f);
}

// A track is muted if its own mute is on, or if any of the 16 solo bits is set and its bit is not.
// With solo 0x8001, tracks 1 and 16 stay open and the rest give 0x7FFE; the mute on track 5
// changes nothing, as solo already silences it.
TEST_F (Processor, StepSettingsResolveSoloAgainstMute)
{
    struct Case
    {
        int32_t solo;
        std::vector<int> muteParameters; // track numbers 1..16 with their mute on
        uint32_t expectedMuted;          // bit t: track t + 1 muted
    };
    const Case cases[] = {
        { 0, {}, 0x0000 },
        { 0, { 2, 16 }, 0x8002 },
        { 4, {}, 0xFFFB },    // track 3 soloed: every other track muted
        { 4, { 3 }, 0xFFFF }, // a soloed track whose mute is on stays muted
        { 0x8001, { 5 }, 0x7FFE },
        { static_cast<int32_t> (0xFFFF0000), {}, 0xFFFF }, // solo bits beyond the 16 tracks solo none of them
    };
    for (const auto& c : cases)
    {
        // Mutes are parameters that keep their value, so a shared processor would carry track 16's
        // mute from the second case into the third.
        StepwrightProcessor fresh;
        fresh.soloMask = c.solo;
        for (int n : c.muteParameters)
            fresh.setParameterValue (ParameterIds::muteId (n), 1.0f);

        const auto settings = fresh.makeStepSettings();
        for (int t = 0; t < trackCount; ++t)
            EXPECT_EQ (settings.muted[t], ((c.expectedMuted >> t) & 1) != 0)
                << "solo " << c.solo << " track " << t + 1;
    }
}

TEST_F (Processor, StepSettingsScaleParametersByAHundredth)
{
    processor.setParameterValue ("swing", 55.0f);
    processor.setParameterValue ("style", 3.0f);
    processor.setParameterValue ("root", 9.0f);
    processor.setParameterValue ("transpose", -12.0f);
    processor.setParameterValue ("level1", 0.0f);
    processor.setParameterValue ("level9", 64.0f);

    const auto settings = processor.makeStepSettings();
    // The expected value repeats the multiplication because EXPECT_EQ compares floats exactly, and
    // 55.0f * 0.01f need not be the same float as the literal 0.55f.
    EXPECT_EQ (settings.swing, 55.0f * 0.01f);
    EXPECT_EQ (settings.swingStyle, 3);
    EXPECT_EQ (settings.root, 9);
    EXPECT_EQ (settings.transpose, -12);
    EXPECT_EQ (settings.level[0], 0.0f);
    EXPECT_EQ (settings.level[8], 64.0f * 0.01f);
    // level16 was not touched, so this is the default level, which must come out as exactly 1.
    EXPECT_EQ (settings.level[15], 1.0f);
}

// A host can send a parameter value that is not a number, the way JUCE's wrappers pass a host's
// change on; JUCE's ranges keep it. Found by the engine fuzzer: a NaN volume made every output
// sample NaN while a built-in voice sounded. A percent that is not a number plays as 0.
TEST_F (Processor, APercentThatIsNotANumberPlaysAsNothing)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (const char* id : { "volume", "swing", "level1" })
    {
        auto* parameter = processor.parameters.getParameter (id);
        // setValue stores the value, and the listener message passes it on to the parameter tree,
        // whose raw values the processor reads. With setValue alone the old number would remain
        // there.
        parameter->setValue (nan);
        parameter->sendValueChangedMessageToListeners (nan);
        // Proves that the NaN arrived. If a range turned it into an ordinary number on the way,
        // the checks below could pass without testing anything.
        ASSERT_TRUE (std::isnan (processor.getParameterValue (id))) << id;
    }

    const auto settings = processor.makeStepSettings();
    EXPECT_EQ (settings.swing, 0.0f);
    EXPECT_EQ (settings.level[0], 0.0f);

    // The voices sound (the notes go out), at volume 0.
    processor.engine.running = true;
    juce::AudioBuffer<float> buffer (2, blockSize);
    size_t notes = 0;
    for (int block = 0; block < 20; ++block)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        notes += noteOnsIn (midi).size();
        // NaN compares unequal to everything, so this exact comparison catches a NaN sample as
        // well as a sound that leaks through.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (buffer.getSample (channel, i), 0.0f) << "block " << block << " sample " << i;
    }
    // A lower bound, because the 20 blocks cover 10,240 samples and steps after the first may add
    // notes. It shows that the silence comes from the volume and not from an engine that stood
    // still.
    EXPECT_GE (notes, (size_t)notesOnStepZero);
}

// Bit n stands for the note n semitones above the root, so 0x05AD sets 0, 2, 3, 5, 7, 8 and 10.
// The table cases carry a custom mask of 0x0123 as well, to show that it is ignored unless scale
// 13 is chosen.
TEST_F (Processor, StepSettingsTakeTheScaleMaskFromTheTableOrTheSession)
{
    struct Case
    {
        float scale;
        uint16_t customMask;
        uint16_t expected;
    };
    const Case cases[] = {
        { 2, 0x0123, 0x05AD },  // Minor
        { 0, 0x0123, 0x0FFF },  // Chromatic
        { 12, 0x0123, 0x0555 }, // Whole tone
        { 13, 0x0123, 0x0123 }, // Custom
        { 13, 0x0000, 0x0FFF }, // an empty custom scale counts as chromatic
        { 13, 0xF0A5, 0x00A5 }, // bits above the twelve notes are dropped
        { 13, 0xF000, 0x0FFF }, // ... and then nothing is left
    };
    for (const auto& c : cases)
    {
        processor.setParameterValue ("scale", c.scale);
        processor.session->customScaleMask = c.customMask;
        EXPECT_EQ (processor.makeStepSettings().scaleMask, c.expected) << "scale " << c.scale;
    }
}

TEST_F (Processor, ProcessBlockClearsTheOutputBeforeTheEngineAddsToIt)
{
    // With the built-in sounds off, whatever is left in the buffer afterwards can only be the 0.25
    // written below, the kind of stale content a host may hand over.
    processor.setParameterValue ("sounds", 0.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, blockSize);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (Processor, AnEmptyBlockLeavesTheMidiAsItCame)
{
    processor.engine.running = true;
    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8)100), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 3);
    // A copy is needed because processBlock works on the buffer in place.
    const juce::MidiBuffer incoming (midi);

    processor.processBlock (buffer, midi);

    // Must stop the test on a mismatch: the loop advances a second iterator in step with the
    // first, and extra events would carry it past the end.
    ASSERT_EQ (midi.getNumEvents(), incoming.getNumEvents());
    auto expected = incoming.cbegin();
    for (const auto event : midi)
    {
        EXPECT_EQ (event.samplePosition, (*expected).samplePosition);
        EXPECT_EQ (event.getMessage().getDescription(), (*expected).getMessage().getDescription());
        ++expected;
    }
    EXPECT_EQ (processor.engine.keysTranspose.load(), 0); // the note was not taken as a MIDI key
    EXPECT_FALSE (processor.engine.playing.load());       // the engine did not run
}

TEST_F (Processor, OneChannelGetsTheSameSoundAndNoChannelStillGetsTheMidi)
{
    // Two identical instances, one given a stereo buffer and one a mono buffer: channel 0 must
    // come out the same, sample for sample.
    StepwrightProcessor monoOne;
    monoOne.prepareToPlay (sampleRate, blockSize);
    processor.engine.running = true;
    monoOne.engine.running = true;

    juce::AudioBuffer<float> stereo (2, blockSize), mono (1, blockSize);
    for (int i = 0; i < 40; ++i)
    {
        juce::MidiBuffer stereoMidi, monoMidi;
        processor.processBlock (stereo, stereoMidi);
        monoOne.processBlock (mono, monoMidi);

        // Compares bits, not values within a tolerance, so the mono path may not differ even by
        // rounding. The second processor must be prepared and started exactly like the fixture's
        // for this to hold.
        ASSERT_EQ (
            std::memcmp (stereo.getReadPointer (0), mono.getReadPointer (0), blockSize * sizeof (float)), 0)
            << "block " << i;
        EXPECT_EQ (noteOnsIn (monoMidi).size(), noteOnsIn (stereoMidi).size()) << "block " << i;
    }

    StepwrightProcessor silentOne;
    silentOne.prepareToPlay (sampleRate, blockSize);
    silentOne.engine.running = true;
    // A buffer with no channels still has a length of 512 samples, so time passes and step 0 is
    // sent. This is unlike the empty block, which has channels but no samples.
    juce::AudioBuffer<float> noChannels (0, blockSize);
    juce::MidiBuffer midi;
    silentOne.processBlock (noChannels, midi);
    EXPECT_EQ (noteOnsIn (midi).size(), (size_t)notesOnStepZero);
    EXPECT_TRUE (silentOne.engine.playing.load());
}

// The host takes over when it gives a quarter-note position; a tempo alone is not enough, and the
// tempo parameter's 124 stays in force. Once the host leads, a missing tempo becomes 120, not 124,
// and its play state wins over the processor's own switch in both directions.
TEST_F (Processor, FollowsTheHostOnlyWhenItGivesAPosition)
{
    struct Case
    {
        const char* what;
        bool hasPlayHead, hasPosition, hostPlaying;
        juce::Optional<double> bpm, ppq;
        bool running;         // the processor's own play switch
        bool expectedPlaying; // what the engine published
        double expectedBpm;
    };
    const Case cases[] = {
        { "no play head", false, false, false, {}, {}, false, false, 124.0 },
        { "no play head, own transport", false, false, false, {}, {}, true, true, 124.0 },
        { "a play head without a position", true, false, true, 90.0, 8.0, false, false, 124.0 },
        { "a tempo but no quarter-note position", true, true, true, 90.0, {}, false, false, 124.0 },
        { "a position without a tempo", true, true, true, {}, 8.0, false, true, 120.0 },
        { "a playing host", true, true, true, 90.0, 8.0, false, true, 90.0 },
        { "a stopped host overrides the own switch", true, true, false, 90.0, 8.0, true, false, 90.0 },
    };
    for (const auto& c : cases)
    {
        StepwrightProcessor fresh;
        TestPlayHead playHead;
        playHead.hasPosition = c.hasPosition;
        playHead.isPlaying = c.hostPlaying;
        playHead.bpm = c.bpm;
        playHead.ppq = c.ppq;
        fresh.setPlayHead (c.hasPlayHead ? &playHead : nullptr);
        fresh.engine.running = c.running;

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        fresh.processBlock (buffer, midi);

        EXPECT_EQ (fresh.engine.playing.load(), c.expectedPlaying) << c.what;
        EXPECT_EQ (fresh.engine.currentBpm.load(), c.expectedBpm) << c.what;
    }
}

TEST_F (Processor, HostSyncOffIgnoresTheHostTransport)
{
    TestPlayHead playHead;
    playHead.isPlaying = true;
    playHead.bpm = 90.0;
    playHead.ppq = 8.0;
    processor.setPlayHead (&playHead);
    processor.setParameterValue ("sync", 0.0f);
    processor.setParameterValue ("tempo", 133.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_FALSE (processor.engine.playing.load());
    // The tempo passes through a float parameter before it is published as a double, so it is
    // compared as a float with GoogleTest's small tolerance.
    EXPECT_FLOAT_EQ (static_cast<float> (processor.engine.currentBpm.load()), 133.0f);
}

TEST_F (Processor, SoloAndMuteDecideWhichTracksSend)
{
    processor.soloMask = 4 | 256; // tracks 3 and 9
    processor.setParameterValue ("mute9", 1.0f);

    // Integer division makes this 181 blocks, or 92,672 samples, just short of the 92,904 in a
    // bar. The next bar's steps therefore stay out of the count below.
    const auto notes = playInternally (blocksPerBar);

    ASSERT_FALSE (notes.empty());
    for (const auto& note : notes)
        EXPECT_TRUE (note.channel == 1 && note.note == 39)
            << "channel " << note.channel << " note " << note.note;
    EXPECT_EQ (notes.size(), 2u); // track 3 plays steps 4 and 12
}

TEST_F (Processor, ProcessBlockAllocatesNothingOnceWarm)
{
    TestPlayHead playHead;
    playHead.isPlaying = true;
    playHead.bpm = 128.0;
    processor.setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Reserves space up front, and clear keeps it, so adding events to this buffer does not show
    // up as an allocation during the counted run.
    midi.ensureSize (4096);

    auto runBlocks = [&] (int numBlocks, double& ppq)
    {
        for (int i = 0; i < numBlocks; ++i)
        {
            // The position is set before the block and advanced after it by 512 * 128 / (60 *
            // 48000), about 0.0228 quarter notes. This matches the block's length at 128 BPM, so
            // the host appears to play on without jumps.
            playHead.ppq = ppq;
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 64 + i % 5, (juce::uint8)90), i % blockSize);
            processor.processBlock (buffer, midi);
            ppq += blockSize * 128.0 / (60.0 * sampleRate);
        }
    };

    // Lives outside the lambda and is passed by reference, so the counted run continues where the
    // warm-up ended, after about 4.55 quarter notes, instead of jumping back to the start.
    double ppq = 0.0;
    runBlocks (200, ppq); // warm up: every voice kind of the starter pattern has sounded

    // Created after the warm-up so that first-use allocations are left out. The 400 blocks that
    // follow span about 9.1 quarter notes, more than two bars, with an incoming key in each block.
    AllocationTrap trap;
    runBlocks (400, ppq);
    EXPECT_EQ (trap.count(), 0);
}
