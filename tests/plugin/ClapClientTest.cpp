// The CLAP client linked into the test rather than loaded, so that the test can reach the
// processor behind the C ABI: what the editor does to a parameter must come out of the plug-in as
// the host's gesture events, the render mode must reach the processor, and the editor's own size
// rules must decide what sizes the host may give it.

#include "ClapTestHost.h"
#include "core/StepwrightProcessor.h"
#include "plugin/clap/ClapFactory.h"
#include "plugin/clap/ClapInstance.h"
#include "plugin/clap/EditorSizing.h"

#include <gtest/gtest.h>

#if JUCE_WINDOWS
#include "HostWin32Window.h"
#endif

using namespace testhost;

namespace
{
// Goes from the C plug-in pointer to the processor object behind it, which works only because the
// client is linked into this program. The cast to a reference throws std::bad_cast when the
// processor is of another class, so a wrong processor ends the test at once.
StepwrightProcessor& processorOf (const Instance& instance)
{
    return dynamic_cast<StepwrightProcessor&> (ClapInstance::of (instance.plugin).audioProcessor());
}

// One shape for gesture and value events, so that a whole output list can be compared with an
// expected one. Gesture events carry 0.0 as their value on both sides of the comparison.
struct ParameterEvent
{
    uint16_t type;
    clap::Id id;
    double value; // value events only
    // The values compare exactly. That holds for the numbers used here (1, 40 and 100), which a
    // float represents without rounding.
    bool operator== (const ParameterEvent& other) const
    {
        return type == other.type && id == other.id && value == other.value;
    }
};

std::vector<ParameterEvent> parameterEvents (const OutputEventList& out)
{
    std::vector<ParameterEvent> events;
    for (const auto& event : out.events)
    {
        // Events of other types, such as MIDI, are left out, and the order of the rest is kept.
        if (event.header.type == clap::eventParamValue)
        {
            const auto value = event.as<clap::EventParamValue>();
            events.push_back ({ event.header.type, value.param_id, value.value });
        }
        else if (event.header.type == clap::eventParamGestureBegin ||
                 event.header.type == clap::eventParamGestureEnd)
            events.push_back ({ event.header.type, event.as<clap::EventParamGesture>().param_id, 0.0 });
    }
    return events;
}

std::vector<ParameterEvent> oneGesture (clap::Id id, double value)
{
    return { { clap::eventParamGestureBegin, id, 0.0 },
             { clap::eventParamValue, id, value },
             { clap::eventParamGestureEnd, id, 0.0 } };
}

// Each test gets its own module start and shutdown. An Instance is a local of the test body, so it
// is gone before the destructor here calls shutdownModule, and the host outlives both.
class ClapClient : public ::testing::Test
{
protected:
    ClapClient() { initialiseModule (""); }
    ~ClapClient() override { shutdownModule(); }

    TestHost host;
};

TEST_F (ClapClient, AnEditorChangeReachesAnInactiveHostThroughAFlush)
{
    Instance instance (pluginFactory(), host);
    ASSERT_NE (instance.plugin, nullptr);

    // The instance is not activated, so no block will come to carry the change out. The client has
    // to ask the host for a flush.
    processorOf (instance).setParameterValue (ParameterIds::tempo, 100.0f);
    EXPECT_GE (host.flushRequests, 1);

    InputEventList none;
    OutputEventList out;
    instance.extension<clap::PluginParams> (clap::extParams)->flush (instance.plugin, &none.list, &out.list);
    EXPECT_EQ (parameterEvents (out), oneGesture (instance.parameterId ("Tempo"), 100.0));

    // Sent once: the next flush has nothing more.
    OutputEventList again;
    instance.extension<clap::PluginParams> (clap::extParams)
        ->flush (instance.plugin, &none.list, &again.list);
    EXPECT_TRUE (again.events.empty());
}

TEST_F (ClapClient, AnEditorChangeWhileProcessingComesWithTheNextBlockBeforeItsMidi)
{
    Instance instance (pluginFactory(), host);
    ASSERT_TRUE (instance.activate (48000.0, 512));
    // Counted after activation, so that only a request caused by the two changes below can make a
    // difference.
    const auto flushesBefore = host.flushRequests;

    processorOf (instance).setParameterValue (ParameterIds::muteId (3), 1.0f);
    processorOf (instance).setParameterValue (ParameterIds::levelId (5), 40.0f);
    EXPECT_EQ (host.flushRequests, flushesBefore); // the block collects them; no flush needed

    InputEventList in;
    OutputEventList out;
    const auto transport = playingTransport (0, 48000.0, 120.0);
    instance.process (512, &transport, in, out);

    // The gestures are expected whole and in the order of the calls: begin, value and end for Mute
    // 3, then the same for Level 5, six events in all.
    auto expected = oneGesture (instance.parameterId ("Mute 3"), 1.0);
    const auto level = oneGesture (instance.parameterId ("Level 5"), 40.0);
    expected.insert (expected.end(), level.begin(), level.end());
    EXPECT_EQ (parameterEvents (out), expected);
    // This also guards the index in the next check: with six parameter events, element 6 must
    // exist before it is read.
    ASSERT_GT (out.events.size(), expected.size()); // the pattern's first notes follow
    EXPECT_EQ (out.events[expected.size()].header.type, clap::eventMidi);
}

TEST_F (ClapClient, WhatTheHostSetsIsNotSentBack)
{
    Instance instance (pluginFactory(), host);
    InputEventList changes;
    changes.addParamValue (instance.parameterId ("Swing"), 40.0);
    OutputEventList out;
    instance.extension<clap::PluginParams> (clap::extParams)
        ->flush (instance.plugin, &changes.list, &out.list);

    EXPECT_EQ (processorOf (instance).getParameterValue (ParameterIds::swing), 40.0f);
    EXPECT_TRUE (parameterEvents (out).empty());
    // An echo of the host's own value would count as a change to report, and on an inactive
    // instance that would show up here as a request.
    EXPECT_EQ (host.flushRequests, 0);
}

TEST_F (ClapClient, AChangeBeyondTheParametersMarksTheProjectChanged)
{
    Instance instance (pluginFactory(), host);
    auto& processor = processorOf (instance);
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true));
    // Checked between the two calls, so that the single mark at the end can only come from the
    // second one.
    EXPECT_EQ (host.dirtyMarks, 0);
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    EXPECT_EQ (host.dirtyMarks, 1);
}

TEST_F (ClapClient, BothRenderModesReachTheProcessor)
{
    Instance instance (pluginFactory(), host);
    const auto* render = instance.extension<clap::PluginRender> (clap::extRender);
    // Offline goes first because a JUCE processor starts in real time. In the other order, a call
    // that did nothing would pass the first check.
    ASSERT_TRUE (render->set (instance.plugin, clap::renderOffline));
    EXPECT_TRUE (processorOf (instance).isNonRealtime());
    ASSERT_TRUE (render->set (instance.plugin, clap::renderRealtime));
    EXPECT_FALSE (processorOf (instance).isNonRealtime());
}

TEST_F (ClapClient, TheProcessorIsPreparedForTheActivatedRateAndBlockSize)
{
    Instance instance (pluginFactory(), host);
    ASSERT_TRUE (instance.activate (96000.0, 16384));
    EXPECT_EQ (processorOf (instance).getSampleRate(), 96000.0);
    EXPECT_EQ (processorOf (instance).getBlockSize(), 16384);
    EXPECT_EQ (processorOf (instance).getTotalNumOutputChannels(), 2);
}

// Nothing but the host's loop runs JUCE's here, as in a plug-in: a JUCE timer fires only because
// the host calls the plug-in's timer (on Windows: because the host's message loop runs).
TEST_F (ClapClient, JucesTimersRunFromTheHostsLoop)
{
    Instance instance (pluginFactory(), host);
#if JUCE_WINDOWS
    EXPECT_TRUE (host.timers.empty());
    const auto runHostLoop = [] { runHostMessageLoop(); };
#else
    ASSERT_EQ (host.timers.size(), 1u);
    const auto* timers = instance.extension<clap::PluginTimerSupport> (clap::extTimerSupport);
    // Calls the plug-in's timer with the id it registered itself. The assertion above makes sure
    // that the list has a first element.
    const auto runHostLoop = [&] { timers->on_timer (instance.plugin, host.timers.front()); };
#endif

    // The tick count needs no lock: JUCE calls its timers on the message thread, which is the
    // thread this test runs on.
    struct Counter : juce::Timer
    {
        void timerCallback() override { ++ticks; }
        int ticks = 0;
    } counter;
    counter.startTimer (5);

    // Ten periods of the 5 ms timer go by without a turn of the loop, so a message thread of the
    // plug-in's own would be caught here.
    juce::Thread::sleep (50);
    EXPECT_EQ (counter.ticks, 0) << "a timer fired without the host's loop";
    // Ends at the third tick. A timer that never fires costs 2000 passes of 5 ms, about ten
    // seconds, and then fails the last check instead of hanging.
    for (int pass = 0; pass < 2000 && counter.ticks < 3; ++pass)
    {
        runHostLoop();
        juce::Thread::sleep (5);
    }
    counter.stopTimer();
    EXPECT_GE (counter.ticks, 3);
}

// An editor with the rules of the real one: 1280 x 760, at that ratio, from 960 x 570 to 2240 x 1330.
struct ConstrainedEditor : juce::AudioProcessorEditor
{
    ConstrainedEditor (juce::AudioProcessor& processor, bool resizable)
        : juce::AudioProcessorEditor (processor)
    {
        setResizeLimits (960, 570, 2240, 1330); // which also makes it resizable
        getConstrainer()->setFixedAspectRatio (1280.0 / 760.0);
        // Comes after the limits, because setting those turns resizing on and would undo a false
        // given earlier.
        setResizable (resizable, false);
        setSize (1280, 760);
    }
};

TEST (EditorSizing, TheEditorsLimitsAndAspectRatioDecideTheSize)
{
    // Declared before the editor, so that the editor, which refers to it, is destroyed first.
    StepwrightProcessor processor;
    ConstrainedEditor editor (processor, true);

    const auto hints = resizeHintsOf (editor);
    EXPECT_TRUE (hints.canResizeHorizontally);
    EXPECT_TRUE (hints.canResizeVertically);
    EXPECT_TRUE (hints.preservesAspectRatio);
    EXPECT_EQ (hints.aspectRatioWidth, 32u); // 1280:760 in lowest terms
    EXPECT_EQ (hints.aspectRatioHeight, 19u);

    struct Case
    {
        int width, height, acceptedWidth, acceptedHeight;
    };
    // Sizes beyond the limits end at the nearer limit. Off the ratio, the side that is too short
    // grows: 1600 wide needs 1600 * 19 / 32 = 950 of height, and 1000 high needs 1000 * 32 / 19 =
    // 1684.2 of width, cut to 1684.
    for (const auto& c :
         { Case{ 1280, 760, 1280, 760 }, Case{ 2240, 1330, 2240, 1330 }, Case{ 5000, 3000, 2240, 1330 },
           Case{ 100, 60, 960, 570 }, Case{ 1600, 760, 1600, 950 }, Case{ 1280, 1000, 1684, 1000 } })
    {
        const auto accepted = acceptedEditorSize (editor, c.width, c.height);
        EXPECT_EQ (accepted, juce::Point<int> (c.acceptedWidth, c.acceptedHeight))
            << c.width << " x " << c.height;
        // An accepted size must be accepted unchanged when asked for again, even where rounding
        // took it slightly off the ratio, as with 1684 x 1000. Otherwise a host that repeats the
        // question would see the window creep.
        EXPECT_EQ (acceptedEditorSize (editor, accepted.x, accepted.y), accepted) << "not settled";
    }
}

TEST (EditorSizing, AnEditorThatIsNotResizableKeepsItsSize)
{
    StepwrightProcessor processor;
    ConstrainedEditor editor (processor, false);
    const auto hints = resizeHintsOf (editor);
    EXPECT_FALSE (hints.canResizeHorizontally || hints.canResizeVertically || hints.preservesAspectRatio);
    // The limits would allow a width of 2000, but without resizing the answer is the editor's
    // present size.
    EXPECT_EQ (acceptedEditorSize (editor, 2000, 1000), juce::Point<int> (1280, 760));
}
} // namespace

int main (int argc, char** argv)
{
    // Lives until the last test has run. The EditorSizing tests build a processor and an editor
    // without the fixture, so they depend on JUCE being initialised here.
    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
