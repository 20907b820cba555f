// Loads the built "Corvane Sequencer.vst3" through JUCE's own VST3 hosting, as a host would:
// by file, through the module's factory, with parameters, transport, MIDI and state crossing the
// VST3 interfaces. The bundle path is the first command-line argument.

#include "StateBlockCases.h"
#include "NativeClick.h"
#include "support/HostReportWatch.h"
#include "support/PrivateHome.h"
#include "support/SessionText.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <thread>
#include <utility>
#include <vector>

// JUCE's own one-message step of its dispatch loop (this build has no modal loops, so no
// runDispatchLoopUntil).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
juce::String bundlePath;
bool hasDisplay = false;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;       // divides one bar at 120 BPM (96,000 samples) exactly
constexpr int samplesPerBar = 96000; // 4 beats at 120 BPM and 48 kHz
constexpr double beatsPerSample = 120.0 / (60.0 * sampleRate);

struct HostTransport : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (120.0);
        info.setPpqPosition (static_cast<double> (samplePosition) * beatsPerSample);
        info.setTimeInSamples (samplePosition);
        return info;
    }

    juce::int64 samplePosition = 0;
};

struct NoteOn
{
    int sample;
    int channel;
    int note;
    int velocity;
};

class Vst3Host : public ::testing::Test
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundlePath);
        if (types.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }

    // Plays one bar from beat 0 with the transport running and returns every note-on the plug-in sent.
    static std::vector<NoteOn> playOneBar (juce::AudioPluginInstance& instance)
    {
        HostTransport transport;
        instance.setPlayHead (&transport);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<NoteOn> notes;

        for (; transport.samplePosition < samplesPerBar; transport.samplePosition += blockSize)
        {
            midi.clear();
            instance.processBlock (buffer, midi);

            for (const auto event : midi)
            {
                const auto message = event.getMessage();
                if (message.isNoteOn())
                    notes.push_back ({ static_cast<int> (transport.samplePosition) + event.samplePosition,
                                       message.getChannel(), message.getNoteNumber(),
                                       message.getVelocity() });
            }
        }

        instance.setPlayHead (nullptr);
        return notes;
    }

    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance,
                                                         const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        return nullptr;
    }

    juce::VST3PluginFormat format;
};

// Runs the host's message loop, which also serves the plug-in's timers and window events.
void runMessageLoopFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// A host's audio thread: processBlock in a loop until destroyed.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instance)
        : thread (
              [this, &instance]
              {
                  juce::AudioBuffer<float> buffer (2, blockSize);
                  juce::MidiBuffer midi;
                  while (!stop.load())
                  {
                      midi.clear();
                      instance.processBlock (buffer, midi);
                      blocks.fetch_add (1);
                  }
              })
    {
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

    int blocksProcessed() const { return blocks.load(); }

private:
    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::thread thread;
};

TEST_F (Vst3Host, FindsTheModuleAsAnInstrumentOfItsMaker)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);
    ASSERT_EQ (types.size(), 1) << bundlePath;

    const auto& description = *types[0];
    EXPECT_EQ (description.name, "Corvane Sequencer");
    EXPECT_EQ (description.manufacturerName, "Marrowind");
    EXPECT_EQ (description.category, "Instrument|Generator");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 0);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (Vst3Host, ShowsTheParametersByNameInOrder)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    juce::StringArray expected{ "Swing",     "Swing Style", "Root",         "Scale",
                                "Transpose", "Tempo",       "Sound Volume", "Built-in Sounds",
                                "Host Sync", "MIDI Keys" };
    for (int n = 1; n <= 16; ++n)
        expected.add ("Mute " + juce::String (n));
    for (int n = 1; n <= 16; ++n)
        expected.add ("Level " + juce::String (n));

    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (100), expected[i]) << "parameter " << i;

    EXPECT_EQ (parameters[5]->getText (parameters[5]->getValue(), 100), "124.0");
    EXPECT_EQ (parameters[6]->getText (parameters[6]->getValue(), 100), "70%");
}

TEST_F (Vst3Host, PlaysTheStarterPatternAsMidiOnTheHostTransport)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->producesMidi());
    EXPECT_TRUE (instance->acceptsMidi());

    const auto notes = playOneBar (*instance);

    // Track 1, the kick on note 36 and channel 1, plays steps 0, 4, 8 and 12: one per beat.
    std::vector<int> kickSamples;
    for (const auto& note : notes)
        if (note.channel == 1 && note.note == 36)
        {
            kickSamples.push_back (note.sample);
            EXPECT_EQ (note.velocity, 118);
        }
    EXPECT_EQ (kickSamples, (std::vector<int>{ 0, 24000, 48000, 72000 }));

    // One bar of the starter pattern: 4 kicks, 2 claps, 8 hats, 3 open hats, 7 hits of the
    // 12-step track 7 and 5 notes of the bass line on channel 2.
    EXPECT_EQ (notes.size(), 29u);
    int bassNotes = 0;
    for (const auto& note : notes)
        bassNotes += note.channel == 2 ? 1 : 0;
    EXPECT_EQ (bassNotes, 5);
}

TEST_F (Vst3Host, RestoresASavedStateInAFreshInstance)
{
    juce::MemoryBlock saved;
    {
        auto original = load();
        ASSERT_NE (original, nullptr);

        auto* mute1 = findParameter (*original, "Mute 1");
        auto* tempo = findParameter (*original, "Tempo");
        ASSERT_NE (mute1, nullptr);
        ASSERT_NE (tempo, nullptr);
        mute1->setValueNotifyingHost (1.0f);
        tempo->setValueNotifyingHost (tempo->getValueForText ("96.5"));

        // The host hands parameter changes to the processor with the next block.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        original->processBlock (buffer, midi);
        original->getStateInformation (saved);
    }
    ASSERT_GT (saved.getSize(), 0u);

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    auto* mute1 = findParameter (*restored, "Mute 1");
    auto* tempo = findParameter (*restored, "Tempo");
    ASSERT_NE (mute1, nullptr);
    ASSERT_NE (tempo, nullptr);
    EXPECT_EQ (mute1->getValue(), 1.0f);
    EXPECT_EQ (tempo->getText (tempo->getValue(), 100), "96.5");

    // The restored mute reaches the processor: the kick is gone, every other track still plays.
    const auto notes = playOneBar (*restored);
    for (const auto& note : notes)
        EXPECT_FALSE (note.channel == 1 && note.note == 36) << "kick at sample " << note.sample;
    EXPECT_EQ (notes.size(), 25u);
}
// What the plug-in's IComponent saves (the processor's block, then JUCE's private data), as it
// sits in the host's state of the instance.
stateblocks::Bytes componentStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    const auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock bytes;
    if (component == nullptr || !bytes.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    return { data, data + bytes.getSize() };
}

// The processor's block at the front of a component state.
stateblocks::Bytes processorBlockOf (const stateblocks::Bytes& component)
{
    if (component.size() < 9 || component.size() - 9 < stateblocks::lengthField (component))
        return {};
    return { component.begin(),
             component.begin() + 9 + static_cast<long> (stateblocks::lengthField (component)) };
}

// Hands these bytes to the plug-in's IComponent::setState, as a host restoring a project does.
void setComponentState (juce::AudioPluginInstance& instance, const stateblocks::Bytes& bytes)
{
    juce::XmlElement hostState ("VST3PluginState");
    const juce::MemoryBlock component (bytes.data(), bytes.size());
    hostState.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (hostState, block);
    instance.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// The blocks of the shared table, each with JUCE's private data behind it as the VST3 saves it,
// into a fresh instance: the VST3 takes exactly what the processor's load rule takes (the CLAP
// host test hands the CLAP the same table), and a refused block changes nothing.
TEST_F (Vst3Host, TakesExactlyTheBlocksTheProcessorTakes)
{
    stateblocks::Bytes component;
    {
        auto original = load();
        ASSERT_NE (original, nullptr);
        findParameter (*original, "Mute 1")->setValueNotifyingHost (1.0f);
        auto* tempo = findParameter (*original, "Tempo");
        tempo->setValueNotifyingHost (tempo->getValueForText ("96.5"));
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        original->processBlock (buffer, midi);
        component = componentStateOf (*original);
    }
    auto source = processorBlockOf (component);
    ASSERT_GT (source.size(), 100000u);
    const stateblocks::Bytes privateData (component.begin() + static_cast<long> (source.size()),
                                          component.end());
    const std::string privateIdentifier = "JUCEPrivateData";
    ASSERT_GT (privateData.size(), privateIdentifier.size());
    ASSERT_TRUE (std::equal (privateIdentifier.rbegin(), privateIdentifier.rend(), privateData.rbegin()));

    // One character of the session's text changed, so that a restored session shows in the bytes.
    const auto sessionText = std::string (source.begin(), source.end()).find ("session=\"75184.");
    ASSERT_NE (sessionText, std::string::npos);
    source[sessionText + 40000] = source[sessionText + 40000] == 'A' ? 'B' : 'A';

    for (const auto& c : stateblocks::cases (source))
    {
        auto target = load();
        ASSERT_NE (target, nullptr);
        const auto before = processorBlockOf (componentStateOf (*target));
        ASSERT_FALSE (before.empty());

        auto bytes = c.bytes;
        bytes.insert (bytes.end(), privateData.begin(), privateData.end());
        setComponentState (*target, bytes);

        EXPECT_EQ (processorBlockOf (componentStateOf (*target)), c.taken ? source : before) << c.what;
        auto* tempo = findParameter (*target, "Tempo");
        EXPECT_EQ (tempo->getText (tempo->getValue(), 100), c.taken ? "96.5" : "124.0") << c.what;
        EXPECT_EQ (findParameter (*target, "Mute 1")->getValue(), c.taken ? 1.0f : 0.0f) << c.what;
    }
}

// Shows the editor in a window on the desktop, as a host shows a plug-in's view: attached to a
// real X window, where it ticks against the audio thread.
void showOnDesktop (juce::Component& window, juce::Component& editor)
{
    window.setSize (editor.getWidth(), editor.getHeight());
    window.addAndMakeVisible (editor);
    window.addToDesktop (0);
    window.setVisible (true);
}

// Closes it in a host's order: the keyboard focus (a click gives it to the embedded editor, and it
// goes before the window does), the window, then the editor.
void closeEditor (juce::AudioPluginInstance& instance, juce::Component& window,
                  std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    juce::Component::unfocusAllComponents();
    runMessageLoopFor (50);
    window.removeFromDesktop();
    window.removeChildComponent (editor.get());
    instance.editorBeingDeleted (editor.get());
    editor.reset();
    runMessageLoopFor (50);
}

TEST_F (Vst3Host, OpensItsEditorAt1280x760AndClosesItWhileAudioRuns)
{
    ASSERT_TRUE (hasDisplay) << "no X display for the editor's window";
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    AudioThread audio (*instance);
    for (int opening = 0; opening < 3; ++opening)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // The plug-in's own editor, at its design size: the generic editor is another size.
        EXPECT_EQ (editor->getWidth(), 1280) << "opening " << opening;
        EXPECT_EQ (editor->getHeight(), 760) << "opening " << opening;

        juce::Component window;
        showOnDesktop (window, *editor);
        runMessageLoopFor (400);
        EXPECT_EQ (editor->getWidth(), 1280);
        EXPECT_EQ (editor->getHeight(), 760);
        closeEditor (*instance, window, editor);
    }

    // Bounded, not timed: on a loaded machine the audio thread may wait a while for a core.
    const int blocksBefore = audio.blocksProcessed();
    for (int wait = 0; wait < 500 && audio.blocksProcessed() <= blocksBefore; ++wait)
        runMessageLoopFor (10);
    EXPECT_GT (audio.blocksProcessed(), blocksBefore) << "audio kept running with the editor closed";
}

//==============================================================================================
// The host learns that the pattern changed. JUCE's VST3 hosting gives the plug-in a component
// handler whose IComponentHandler2::setDirty (true) reaches the instance as updateHostDisplay with
// nonParameterStateChanged: what HostReportWatch counts.

// Runs the message loop until the watch has seen `count` reports; bounded, not timed.
int waitForReports (const HostReportWatch& watch, int count)
{
    for (int wait = 0; wait < 500 && watch.stateReports() < count; ++wait)
        runMessageLoopFor (10);
    return watch.stateReports();
}

// The host's saved state of an instance with scene slot marked stored in the plug-in's block (the
// component state: the processor's block, then the VST3 client's own data). Empty on failure.
juce::MemoryBlock withSceneStored (const juce::MemoryBlock& hostState, int slot)
{
    auto xml =
        juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};

    juce::MemoryBlock bytes;
    if (!bytes.fromBase64Encoding (component->getAllSubText()) ||
        !sessiontext::markSceneStored (static_cast<unsigned char*> (bytes.getData()), bytes.getSize(), slot))
        return {};

    component->deleteAllTextElements();
    component->addTextElement (bytes.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

TEST_F (Vst3Host, MarksTheProjectDirtyWhenAMidiNoteSwitchesInAStoredSceneWithNoEditor)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    HostReportWatch watch (*instance);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    const auto withScene = withSceneStored (state, 2);
    ASSERT_GT (withScene.getSize(), 0u);
    instance->setStateInformation (withScene.getData(), static_cast<int> (withScene.getSize()));

    // The load is the host's own change, and blocks that change nothing say nothing either,
    // while the plug-in's timer ticks several times.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 20; ++block)
    {
        midi.clear();
        instance->processBlock (buffer, midi);
        runMessageLoopFor (20);
    }
    EXPECT_EQ (watch.stateReports(), 0);

    // Note 26 selects scene 3, which switches in at once while the transport stands.
    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 26, static_cast<juce::uint8> (100)), 0);
    instance->processBlock (buffer, midi);
    EXPECT_EQ (waitForReports (watch, 1), 1);
    runMessageLoopFor (300);
    EXPECT_EQ (watch.stateReports(), 1) << "one change, one mark";
}

TEST_F (Vst3Host, MarksTheProjectDirtyAfterAGridClickInItsEditor)
{
    ASSERT_TRUE (hasDisplay) << "no display for the editor's window";
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    HostReportWatch watch (*instance);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    juce::Component window;
    showOnDesktop (window, *editor);
    runMessageLoopFor (500);
    EXPECT_EQ (watch.stateReports(), 0) << "an editor left alone changes nothing";

    // Step 2 of track 1 in the step grid, in the editor's design units (it shows at 1280 x 760).
    ASSERT_EQ (editor->getWidth(), 1280);
    ASSERT_TRUE (clickNativeWindow (reinterpret_cast<std::uintptr_t> (window.getWindowHandle()), 422, 97));
    EXPECT_EQ (waitForReports (watch, 1), 1);
    runMessageLoopFor (300);
    EXPECT_EQ (watch.stateReports(), 1) << "one change, one mark";
    closeEditor (*instance, window, editor);
}

//==============================================================================================
// The host's bypass, through the "Bypass" parameter that JUCE's VST3 client adds.

TEST_F (Vst3Host, BypassEndsEverySoundingNoteAndPassesTheHostsMidiThrough)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");

    HostTransport transport;
    instance->setPlayHead (&transport);
    juce::AudioBuffer<float> buffer (2, blockSize);
    std::map<std::pair<int, int>, int> sounding; // channel and note: note-ons not yet ended
    int noteOnsFromTheSequencer = 0;

    // One block; returns the note-ons that came out. Channel 16 carries the host's own notes.
    const auto play = [&] (const juce::MidiBuffer& incoming)
    {
        juce::MidiBuffer midi (incoming);
        instance->processBlock (buffer, midi);
        transport.samplePosition += blockSize;
        std::vector<juce::MidiMessage> noteOns;
        for (const auto event : midi)
        {
            const auto message = event.getMessage();
            const std::pair<int, int> key{ message.getChannel(), message.getNoteNumber() };
            if (message.isNoteOn())
            {
                ++sounding[key];
                noteOns.push_back (message);
                noteOnsFromTheSequencer += message.getChannel() != 16 ? 1 : 0;
            }
            else if (message.isNoteOff() && sounding[key] > 0)
            {
                --sounding[key];
            }
        }
        return noteOns;
    };
    const auto soundingNotes = [&]
    {
        int count = 0;
        for (const auto& entry : sounding)
            count += entry.second;
        return count;
    };

    for (int block = 0; block < 400 && soundingNotes() == 0; ++block)
        play ({});
    ASSERT_GT (soundingNotes(), 0) << "no note sounded across a block boundary";

    bypass->setValueNotifyingHost (1.0f);
    play ({});
    EXPECT_EQ (soundingNotes(), 0) << "notes left on by the bypass";
    const int noteOnsBeforeBypass = noteOnsFromTheSequencer;

    // While bypassed the transport runs on and the sequencer adds nothing; the host's own
    // notes pass through.
    juce::MidiBuffer hostNote;
    hostNote.addEvent (juce::MidiMessage::noteOn (16, 70, static_cast<juce::uint8> (90)), 10);
    const auto passed = play (hostNote);
    ASSERT_EQ (passed.size(), 1u);
    EXPECT_EQ (passed[0].getNoteNumber(), 70);
    juce::MidiBuffer hostNoteOff;
    hostNoteOff.addEvent (juce::MidiMessage::noteOff (16, 70), 10);
    play (hostNoteOff);
    for (int block = 0; block < 200; ++block) // two bars
        play ({});
    EXPECT_EQ (noteOnsFromTheSequencer, noteOnsBeforeBypass);
    EXPECT_EQ (soundingNotes(), 0);

    // Back on, the pattern plays again, and every note ends when the transport stops.
    bypass->setValueNotifyingHost (0.0f);
    for (int block = 0; block < 200; ++block)
        play ({});
    EXPECT_GT (noteOnsFromTheSequencer, noteOnsBeforeBypass);
    instance->setPlayHead (nullptr);
    play ({});
    EXPECT_EQ (soundingNotes(), 0) << "a note-on without its note-off";
}
} // namespace

int main (int argc, char** argv)
{
    const PrivateHome home ("corvane-vst3-home");
    if (!home.made())
        return 2;

    // Before JUCE starts: the host and the plug-in each connect to the display once.
    hasDisplay = testdisplay::startPrivateDisplay();
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <path of Corvane Sequencer.vst3>\n", argv[0]);
        return 2;
    }
    bundlePath =
        juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])).getFullPathName();
    return RUN_ALL_TESTS();
}
