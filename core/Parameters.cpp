/*
 * Builds the parameter tree's layout and the ID and text helpers it relies on. Choice entries take
 * their texts from the music tables, so a stored index means a position in those arrays. Per-track
 * IDs come from the same helpers that other code can call, which keeps both spellings equal.
 */
#include "core/Parameters.h"

#include "core/MusicTables.h"

namespace ParameterIds
{
juce::String muteId (int trackNumber)
{
    return "mute" + juce::String (trackNumber);
}
juce::String levelId (int trackNumber)
{
    return "level" + juce::String (trackNumber);
}
} // namespace ParameterIds

// Rounds to the nearest whole number, so 69.6 reads "70%".
juce::String percentText (float value, int /*maximumStringLength*/)
{
    return juce::String (juce::roundToInt (value)) + "%";
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using Float = juce::AudioParameterFloat;
    using Choice = juce::AudioParameterChoice;
    using Int = juce::AudioParameterInt;
    using Bool = juce::AudioParameterBool;

    // Audio Unit hosts order parameters by this hint first; one added later needs a higher hint to
    // leave the existing order alone.
    constexpr int versionHint = 1;
    const auto id = [] (const juce::String& name) { return juce::ParameterID{ name, versionHint }; };

    const juce::NormalisableRange<float> percentRange{ 0.0f, 100.0f, 1.0f };
    // Narrower than the engine's own 20..400 BPM clamp, which a synced host tempo can use in full.
    const juce::NormalisableRange<float> tempoRange{ 40.0f, 240.0f, 0.1f };
    const auto percent = juce::AudioParameterFloatAttributes().withStringFromValueFunction (percentText);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<Float> (id (ParameterIds::swing), "Swing", percentRange, 0.0f, percent));
    layout.add (std::make_unique<Choice> (id (ParameterIds::style), "Swing Style",
                                          makeChoiceList (swingStyleNames), 0));
    layout.add (std::make_unique<Choice> (id (ParameterIds::root), "Root", makeChoiceList (noteNames), 0));
    // Default index 2 is "Minor"; reordering scaleNames would change what this default and saved
    // indices select.
    layout.add (std::make_unique<Choice> (id (ParameterIds::scale), "Scale", makeChoiceList (scaleNames), 2));
    layout.add (std::make_unique<Int> (id (ParameterIds::transpose), "Transpose", -24, 24, 0));
    layout.add (std::make_unique<Float> (id (ParameterIds::tempo), "Tempo", tempoRange, 124.0f));
    layout.add (
        std::make_unique<Float> (id (ParameterIds::volume), "Sound Volume", percentRange, 70.0f, percent));
    layout.add (std::make_unique<Bool> (id (ParameterIds::sounds), "Built-in Sounds", true));
    layout.add (std::make_unique<Bool> (id (ParameterIds::sync), "Host Sync", true));
    layout.add (std::make_unique<Choice> (id (ParameterIds::midi), "MIDI Keys",
                                          makeChoiceList (midiKeysModeNames), 1));

    // Two separate loops keep the mutes together ahead of the levels; a single loop would
    // interleave them and change the host order.
    for (int n = 1; n <= trackCount; ++n)
        layout.add (
            std::make_unique<Bool> (id (ParameterIds::muteId (n)), "Mute " + juce::String (n), false));

    for (int n = 1; n <= trackCount; ++n)
        layout.add (std::make_unique<Float> (id (ParameterIds::levelId (n)), "Level " + juce::String (n),
                                             percentRange, 100.0f, percent));

    return layout;
}
