/*
 * Pins the parameters as a host sees them: order, ids, names, ranges, texts and defaults, and what
 * a change through setParameterValue sends out. Each test builds its own processor, so expected
 * values start from the defaults. Where notifications matter, a GestureRecorder is attached before
 * the change and its string of letters is compared afterwards.
 */
#include "core/Parameters.h"
#include "core/StepwrightProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The reference belongs to the processor and is valid only while that lives.
juce::RangedAudioParameter& parameterOf (StepwrightProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

// Records what one parameter tells its listeners, in order: 'b' gesture begin, 'v' value, 'e' end.
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    // Registers itself and leaves again in the destructor, so it must be destroyed before the
    // processor that owns the parameter. Declaring it after the processor ensures that.
    explicit GestureRecorder (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~GestureRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { events += 'v'; }
    void parameterGestureChanged (int, bool starting) override { events += starting ? 'b' : 'e'; }

    juce::AudioProcessorParameter& parameter;
    std::string events;
};
} // namespace

TEST (Parameters, PercentTextIsTheRoundedValueWithAPercentSign)
{
    // The second argument is the maximum text length that JUCE hands to a value-to-text function.
    EXPECT_EQ (percentText (70.0f, 10), "70%");
    EXPECT_EQ (percentText (0.0f, 10), "0%");
    EXPECT_EQ (percentText (100.0f, 10), "100%");
    EXPECT_EQ (percentText (12.0f, 1), "12%"); // the length limit is ignored
    EXPECT_EQ (percentText (12.5f, 0), "12%"); // halves round to even
}

TEST (Parameters, HostSeesTheFortyTwoInOrderWithTheirIdsAndNames)
{
    StepwrightProcessor processor;

    // The order counts as well as the content: the plugin state tests take index 5 of the host
    // order to be the tempo. The ten globals are followed by all mutes and then all levels, 10 +
    // 16 + 16 = 42.
    std::vector<std::pair<juce::String, juce::String>> expected{
        { "swing", "Swing" },         { "style", "Swing Style" },      { "root", "Root" },
        { "scale", "Scale" },         { "transpose", "Transpose" },    { "tempo", "Tempo" },
        { "volume", "Sound Volume" }, { "sounds", "Built-in Sounds" }, { "sync", "Host Sync" },
        { "midi", "MIDI Keys" },
    };
    for (int n = 1; n <= 16; ++n)
        expected.emplace_back ("mute" + juce::String (n), "Mute " + juce::String (n));
    for (int n = 1; n <= 16; ++n)
        expected.emplace_back ("level" + juce::String (n), "Level " + juce::String (n));

    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), numParameters);
    for (int i = 0; i < numParameters; ++i)
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, expected[(size_t)i].first) << "parameter " << i;
        EXPECT_EQ (withId->getName (100), expected[(size_t)i].second) << "parameter " << i;
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
    }
}

TEST (Parameters, FreshInstanceHoldsTheDefaults)
{
    StepwrightProcessor processor;

    // Plain values, not the 0 to 1 numbers a host uses: scale 2 is Minor and tempo 124 is in BPM.
    const std::vector<std::pair<juce::String, float>> globals{
        { "swing", 0.0f },     { "style", 0.0f },   { "root", 0.0f },    { "scale", 2.0f },
        { "transpose", 0.0f }, { "tempo", 124.0f }, { "volume", 70.0f }, { "sounds", 1.0f },
        { "sync", 1.0f },      { "midi", 1.0f },
    };
    for (const auto& [id, value] : globals)
        EXPECT_EQ (processor.getParameterValue (id), value) << id;

    for (int n = 1; n <= 16; ++n)
    {
        EXPECT_EQ (processor.getParameterValue (ParameterIds::muteId (n)), 0.0f) << n;
        EXPECT_EQ (processor.getParameterValue (ParameterIds::levelId (n)), 100.0f) << n;
    }
}

TEST (Parameters, RangesAndTextsAreTheHostsView)
{
    StepwrightProcessor processor;

    struct Case
    {
        const char* id;
        float start, end, interval;
        juce::String defaultText;
    };
    const Case cases[] = {
        { "swing", 0, 100, 1, "0%" },     { "style", 0, 3, 1, "Classic" },
        { "root", 0, 11, 1, "C" },        { "scale", 0, 13, 1, "Minor" },
        { "transpose", -24, 24, 1, "0" }, { "tempo", 40, 240, 0.1f, "124.0" },
        { "volume", 0, 100, 1, "70%" },   { "sounds", 0, 1, 1, "On" },
        { "sync", 0, 1, 1, "On" },        { "midi", 0, 2, 1, "Keys transpose" },
        { "mute7", 0, 1, 1, "Off" },      { "level16", 0, 100, 1, "100%" },
    };
    for (const auto& c : cases)
    {
        auto& parameter = parameterOf (processor, c.id);
        const auto& range = parameter.getNormalisableRange();
        EXPECT_EQ (range.start, c.start) << c.id;
        EXPECT_EQ (range.end, c.end) << c.id;
        EXPECT_EQ (range.interval, c.interval) << c.id;
        EXPECT_EQ (range.skew, 1.0f) << c.id;
        EXPECT_EQ (parameter.getCurrentValueAsText(), c.defaultText) << c.id;
        // Both sides are normalised to 0 to 1. They agree because the instance is new and nothing
        // has moved the parameter yet.
        EXPECT_EQ (parameter.getDefaultValue(), parameter.getValue()) << c.id;
    }

    // getText takes a normalised value: 1.0 is the last scale, index 13, and 0.455 is level 45.5,
    // which reads as 46%.
    EXPECT_EQ (parameterOf (processor, "scale").getText (1.0f, 100), "Custom");
    EXPECT_EQ (parameterOf (processor, "level3").getText (0.455f, 100), "46%");
}

TEST (Parameters, SetParameterValueSnapsAndSendsOneGestureOnlyOnAChange)
{
    struct Case
    {
        const char* id;
        float requested;
        float expected;
        const char* events; // what the host hears
    };
    // A request is brought into the range and onto the interval, and the result decides whether
    // anything is sent. Tempo 300 ends at 240, 99.97 at 100.0 and transpose -7.6 at -8. Scale 2.4
    // becomes 2, the default, so the host hears nothing.
    const Case cases[] = {
        { "tempo", 124.04f, 124.0f, "" }, // snaps onto the current value: nothing sent
        { "tempo", 99.97f, 100.0f, "bve" },   { "tempo", 300.0f, 240.0f, "bve" },
        { "sync", 0.3f, 0.0f, "bve" },        { "sync", 0.6f, 1.0f, "" }, // already on
        { "scale", 13.0f, 13.0f, "bve" },     { "scale", 2.4f, 2.0f, "" },
        { "transpose", 30.0f, 24.0f, "bve" }, { "transpose", -7.6f, -8.0f, "bve" },
        { "midi", 2.0f, 2.0f, "bve" },        { "level3", 45.4f, 45.0f, "bve" },
        { "mute16", 1.0f, 1.0f, "bve" },
    };

    for (const auto& c : cases)
    {
        // A new processor for each case, since the expected events are relative to the defaults.
        // After the case that turns "sync" off, the request of 0.6 would be a change and no longer
        // silent.
        StepwrightProcessor processor;
        auto& parameter = parameterOf (processor, c.id);
        GestureRecorder recorder (parameter);

        processor.setParameterValue (c.id, c.requested);

        EXPECT_EQ (processor.getParameterValue (c.id), c.expected) << c.id << " " << c.requested;
        // Read straight after the call with no message loop in between, so the notifications must
        // arrive before setParameterValue returns.
        EXPECT_EQ (recorder.events, c.events) << c.id << " " << c.requested;
    }
}

TEST (Parameters, SetParameterValueWithAnUnknownIdDoesNothing)
{
    StepwrightProcessor processor;
    // The parameters keep the address of their listener, so each recorder lives on the heap, where
    // growth of the vector does not move it.
    std::vector<std::unique_ptr<GestureRecorder>> recorders;
    for (auto* parameter : processor.getParameters())
        recorders.push_back (std::make_unique<GestureRecorder> (*parameter));

    // One number past the last mute, a known id in the wrong case, and an empty id: ids must match
    // exactly.
    processor.setParameterValue ("mute17", 1.0f);
    processor.setParameterValue ("Tempo", 90.0f);
    processor.setParameterValue ({}, 1.0f);

    for (const auto& recorder : recorders)
        EXPECT_EQ (recorder->events, "");
    EXPECT_EQ (processor.getParameterValue ("tempo"), 124.0f);
    // Reading an unknown id gives 0 and does not fail.
    EXPECT_EQ (processor.getParameterValue ("no such parameter"), 0.0f);
}
