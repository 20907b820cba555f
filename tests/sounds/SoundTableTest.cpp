/*
 * Pins down the contents of the sound table: row order, names, categories, kinds and chosen
 * parameter values. Rows are read through getSoundDef and, in two tests, from a freshly built
 * table. Stored parameters are then compared with those a note gets once the macros are applied at
 * their stored positions. Since the comparisons are exact, an intended change to the table needs
 * the matching change here.
 */
#include "sounds/SoundTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Params = std::vector<float>;

// A vector compares element by element and prints its values on failure; comparing the plain
// arrays would compare addresses.
Params paramsOf (const SoundDef& def)
{
    return Params (std::begin (def.params), std::end (def.params));
}

// The parameters a note starts with while the three macros stand at the positions stored in the
// row.
Params noteParams (const SoundDef& def)
{
    float p[soundParamCount];
    applySoundMacros (def, def.macros[0].value, def.macros[1].value, def.macros[2].value, p);
    return Params (std::begin (p), std::end (p));
}

// Searches by name, so tests need no row numbers. A miss records a failure without stopping the
// test, then returns row 0 to give the caller a valid reference.
const SoundDef& soundNamed (const std::string& name)
{
    for (int i = 0; i < soundCount; ++i)
        if (name == getSoundDef (i).name)
            return getSoundDef (i);
    ADD_FAILURE() << "no sound named " << name;
    return getSoundDef (0);
}
} // namespace

TEST (SoundTable, HasFiftyUniquelyNamedRows)
{
    const auto table = buildSoundTable();
    ASSERT_EQ (table.size(), 50u);
    std::set<std::string> names;
    for (const auto& def : table)
    {
        EXPECT_STRNE (def.name, "");
        // The second member returned by insert is false when the name is already in the set. Names
        // must be unique because soundNamed stops at the first match.
        EXPECT_TRUE (names.insert (def.name).second) << "duplicate name " << def.name;
    }
}

TEST (SoundTable, LookupServesTheRowsInIndexOrder)
{
    // This table is a separate object from the one behind getSoundDef, so rows are compared by
    // name and parameters, not by address.
    const auto table = buildSoundTable();
    for (int i = 0; i < soundCount; ++i)
    {
        const auto& def = getSoundDef (i);
        EXPECT_STREQ (def.name, table[static_cast<size_t> (i)].name) << "index " << i;
        EXPECT_EQ (paramsOf (def), paramsOf (table[static_cast<size_t> (i)])) << "index " << i;
    }
}

// Default sounds are picked by category in index order, so the order within a category matters.
TEST (SoundTable, RowsByCategory)
{
    // The lists hold each index from 0 to 49 exactly once. A row moved to another category, or
    // inserted in between, changes at least one list.
    const std::map<SoundCategory, std::vector<int>> expected{
        { SoundCategory::kick, { 0, 1, 2, 12, 17, 24, 30 } },
        { SoundCategory::snare, { 3, 4, 13, 18, 31, 39 } },
        { SoundCategory::hat, { 6, 20, 26, 33, 45 } },
        { SoundCategory::cymbal, { 7, 15, 34, 41 } },
        { SoundCategory::tom, { 8, 32, 38 } },
        { SoundCategory::clap, { 5, 19 } },
        { SoundCategory::perc, { 9, 10, 14, 16, 23, 25, 35, 37, 40, 42, 44 } },
        { SoundCategory::bass, { 11, 22, 27, 36 } },
        { SoundCategory::synth, { 21, 28, 29, 43 } },
        { SoundCategory::sampler, { 46, 47, 48 } },
        { SoundCategory::input, { 49 } },
    };
    // Rows are visited in rising order, so each list comes out sorted. Comparing whole maps also
    // catches a category that is not expected.
    std::map<SoundCategory, std::vector<int>> actual;
    for (int i = 0; i < soundCount; ++i)
        actual[getSoundDef (i).category].push_back (i);
    EXPECT_EQ (actual, expected);
}

TEST (SoundTable, SilentKindsOnlyInTheLastFourRows)
{
    for (int i = 0; i < soundCount; ++i)
    {
        const auto kind = getSoundDef (i).kind;
        const bool silent = kind == VoiceKind::sampler || kind == VoiceKind::audioInput;
        // Checks both directions: rows 46 to 49 must be of a silent kind, and no earlier row may
        // be.
        EXPECT_EQ (silent, i >= 46) << "index " << i;
    }
    EXPECT_EQ (getSoundDef (48).kind, VoiceKind::sampler);
    EXPECT_EQ (getSoundDef (49).kind, VoiceKind::audioInput);
}

TEST (SoundTable, MacroTargetsAreParameterIndices)
{
    for (int i = 0; i < soundCount; ++i)
        for (const auto& m : getSoundDef (i).macros)
        {
            // -1 stands for no target; any other target indexes the parameter array, so it has to
            // stay below soundParamCount.
            EXPECT_GE (m.param1, -1) << getSoundDef (i).name;
            EXPECT_LT (m.param1, soundParamCount) << getSoundDef (i).name;
            EXPECT_GE (m.param2, -1) << getSoundDef (i).name;
            EXPECT_LT (m.param2, soundParamCount) << getSoundDef (i).name;
        }
}

// Full parameter sets of one sound per family of kind defaults.
TEST (SoundTable, StoredParametersOfSampleRows)
{
    // Kick Analog shows the layering: 6000 at index 9 is the analog default, while 0.045 at index
    // 19 replaces the default 0.05. Audio Input holds nothing but its kind defaults.
    const std::vector<std::pair<std::string, Params>> cases{
        { "Kick Analog", { 0, 1, 0,  0,      0,     0.5f, 0,    0, 0,     6000, 0, 0, 5000, 0.2f, 0, 0,
                           1, 0, 30, 0.045f, 0.45f, 0.5f, 0.2f, 1, 0.01f, 0.2f, 0, 0, 0,    0,    0, 0 } },
        { "FM Hat",
          { 0,    5.33f, 7.19f, 11.7f, 14.5f, 1, 5, 4, 3, 0.05f, 0.05f, 0.05f, 0.05f, 0.8f, 0, 0.05f,
            0.3f, 0.04f, 8000,  0,     0,     0, 0, 0, 0, 0,     0,     0,     0,     0,    0, 0 } },
        { "Audio Input", { 0, 0.2f, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const auto& [name, params] : cases)
        EXPECT_EQ (paramsOf (soundNamed (name)), params) << name;

    EXPECT_EQ (soundNamed ("Kick Analog").baseFrequency, 48.0f);
    EXPECT_EQ (soundNamed ("FM Hat").baseFrequency, 800.0f);
    EXPECT_EQ (soundNamed ("Audio Input").baseFrequency, 261.63f);
}

TEST (SoundTable, OverridesThatClearAKindDefault)
{
    // The sampler defaults here are 1, 4, 2 and 0.5 for indices 2, 5, 6 and 7. Storing 0 in their
    // place lets the macro offset alone set the value: without that override, Slicer's index 5
    // would start at 4 and the offset would come on top.
    EXPECT_EQ (soundNamed ("Sampler").params[2], 0.0f);
    EXPECT_EQ (soundNamed ("Slicer").params[2], 0.0f);
    EXPECT_EQ (soundNamed ("Slicer").params[5], 0.0f);
    EXPECT_EQ (soundNamed ("Stretch").params[6], 0.0f);
    EXPECT_EQ (soundNamed ("Stretch").params[7], 0.0f);
    EXPECT_EQ (soundNamed ("Clap Analog").params[1], 0.0f);
    EXPECT_EQ (soundNamed ("Chords").params[27], 2.0f);
}

TEST (SoundTable, EmptyMacroSlotOfAudioInput)
{
    const auto& m = soundNamed ("Audio Input").macros[2];
    EXPECT_STREQ (m.label, "-");
    EXPECT_EQ (m.param1, -1);
    EXPECT_EQ (m.param2, -1);
    EXPECT_EQ (m.value, 0.5f);
}

// At note-on the stored knob positions are applied: only four rows stand off-centre.
TEST (SoundTable, StoredMacroPositionsChangeOnlyFourSounds)
{
    // The loop below requires the other 46 rows to start a note with exactly their stored
    // parameters; these four are checked one by one after it.
    const std::set<std::string> moved{ "Chords", "Sampler", "Slicer", "Stretch" };
    for (int i = 0; i < soundCount; ++i)
    {
        const auto& def = getSoundDef (i);
        if (moved.count (def.name) == 0)
        {
            EXPECT_EQ (noteParams (def), paramsOf (def)) << def.name;
        }
    }

    struct Change
    {
        std::string sound;
        std::map<int, float> changed; // index: value at note-on; every other index as stored
    };
    // These are exact float results: Chords moves index 27 from its stored 2 to 0.084799886, not
    // to a rounded 0.0848. Slicer's 4.02 equals 0 + 6 x 0.67, what a unipolar macro of depth 6
    // gives at 0.67.
    const std::vector<Change> cases{
        { "Chords", { { 27, 0.084799886f } } },
        { "Sampler", { { 2, 1.0f } } },
        { "Slicer", { { 2, 1.0f }, { 5, 4.02f } } },
        { "Stretch", { { 6, 2.0f }, { 7, 0.5f } } },
    };
    for (const auto& c : cases)
    {
        const auto& def = soundNamed (c.sound);
        // Starts from the stored values and replaces only the listed ones, so a macro that moves
        // an unlisted parameter fails too.
        auto expected = paramsOf (def);
        for (const auto& [index, value] : c.changed)
            expected[static_cast<size_t> (index)] = value;
        EXPECT_EQ (noteParams (def), expected) << c.sound;
        EXPECT_EQ (noteParams (def), noteParams (def)) << c.sound << ": a note-on changes nothing";
    }

    // At 0.26 this bipolar macro contributes (0.26 - 0.5) = -0.24 times its depth, which is why
    // Chords starts a note off its stored value.
    const auto& chord = soundNamed ("Chords").macros[0];
    EXPECT_STREQ (chord.label, "CHORD");
    EXPECT_FALSE (chord.unipolar);
    EXPECT_EQ (chord.value, 0.26f);
}
