/*
 * Checks how a sound record is built and read. A record starts from plain defaults, takes the
 * values of its voice kind, then its own overrides; macros later add offsets into a separate
 * output array and leave the record as it was. The last tests read the shared table through
 * clamped indices, and from two threads at once for the first lookup. Floats are compared exactly,
 * so a changed constant or a different order of arithmetic can fail a test.
 */
#include "sounds/SoundDef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <thread>
#include <utility>
#include <vector>

namespace
{
// Holds a default record and an unused slot passed to makeSoundDef to the same idea of an empty
// macro: no target (-1 twice), no depth, and a position of 0.5, where a bipolar macro adds
// nothing.
void expectDefaultMacro (const SoundMacro& m)
{
    EXPECT_STREQ (m.label, "-");
    EXPECT_EQ (m.param1, -1);
    EXPECT_EQ (m.depth1, 0.0f);
    EXPECT_EQ (m.param2, -1);
    EXPECT_EQ (m.depth2, 0.0f);
    EXPECT_FALSE (m.unipolar);
    EXPECT_EQ (m.value, 0.5f);
}

// Fills each parameter with one recognisable value, so that a later write shows up as a
// difference.
SoundDef defWithParams (float fill)
{
    SoundDef def;
    for (auto& p : def.params)
        p = fill;
    return def;
}
} // namespace

TEST (SoundDef, DefaultRecordIsAnEmptyPercSound)
{
    const SoundDef def;
    EXPECT_STREQ (def.name, "");
    EXPECT_EQ (def.kind, VoiceKind::analog);
    EXPECT_EQ (def.category, SoundCategory::perc);
    EXPECT_EQ (def.baseFrequency, 100.0f);
    for (float p : def.params)
        EXPECT_EQ (p, 0.0f);
    for (const auto& m : def.macros)
        expectDefaultMacro (m);
}

TEST (SoundDef, MacroFactoriesFillTheUnusedFields)
{
    const auto one = bipolarMacro ("TONE", 12, 4400);
    EXPECT_STREQ (one.label, "TONE");
    EXPECT_EQ (one.param1, 12);
    EXPECT_EQ (one.depth1, 4400.0f);
    EXPECT_EQ (one.param2, -1);
    EXPECT_EQ (one.depth2, 0.0f);
    EXPECT_FALSE (one.unipolar);
    EXPECT_EQ (one.value, 0.5f);

    // The longer argument list adds a second target with its own depth, here of opposite sign to
    // the first.
    const auto two = bipolarMacro ("NOISE", 10, 1, 8, -0.8f);
    EXPECT_EQ (two.param2, 8);
    EXPECT_EQ (two.depth2, -0.8f);

    const auto uni = unipolarMacro ("SLICES", 5, 6, 0.67f);
    EXPECT_EQ (uni.param1, 5);
    EXPECT_EQ (uni.depth1, 6.0f);
    EXPECT_EQ (uni.param2, -1);
    EXPECT_EQ (uni.depth2, 0.0f);
    EXPECT_TRUE (uni.unipolar);
    EXPECT_EQ (uni.value, 0.67f);
}

// Every kind writes exactly its listed indices and leaves the others as they were.
TEST (SoundDef, KindDefaultsWriteOnlyTheirIndices)
{
    using Defaults = std::vector<std::pair<int, float>>;
    // Pairs of parameter index and value, shared by the three analog kinds; a change for one of
    // them alone needs its own list.
    const Defaults analogFamily{ { 1, 1 },     { 5, 0.5f }, { 9, 6000 },   { 12, 5000 },
                                 { 13, 0.2f }, { 16, 1 },   { 19, 0.05f }, { 21, 0.4f },
                                 { 22, 0.2f }, { 23, 1 },   { 24, 0.01f } };
    const std::vector<std::pair<VoiceKind, Defaults>> cases{
        { VoiceKind::analog, analogFamily },
        { VoiceKind::hybrid, analogFamily },
        { VoiceKind::virtualAnalog, analogFamily },
        { VoiceKind::wavetable, { { 3, 0.1f }, { 5, 0.05f }, { 6, 0.4f }, { 9, 0.1f }, { 10, 4000 } } },
        { VoiceKind::fm,
          { { 1, 1 },
            { 2, 1 },
            { 3, 1 },
            { 4, 1 },
            { 5, 1 },
            { 9, 0.4f },
            { 10, 0.2f },
            { 11, 0.2f },
            { 12, 0.2f },
            { 15, 0.05f },
            { 17, 0.1f },
            { 18, 5000 } } },
        { VoiceKind::modal,
          { { 1, 0.4f },
            { 3, 0.3f },
            { 4, 0.6f },
            { 5, 0.01f },
            { 6, 0.3f },
            { 7, 0.5f },
            { 9, 0.05f },
            { 11, 0.15f },
            { 12, 4000 },
            { 13, 10 },
            { 14, 0.6f },
            { 15, 0.5f } } },
        { VoiceKind::sampler, { { 2, 1 }, { 5, 4 }, { 6, 2 }, { 7, 0.5f }, { 10, 0.05f }, { 12, 4 } } },
        { VoiceKind::audioInput, { { 1, 0.2f }, { 2, 1 } } },
        { static_cast<VoiceKind> (9), {} },
        { static_cast<VoiceKind> (-1), {} },
    };

    // No kind default equals -7, so a parameter still at -7 was not written. A fill of 0 could not
    // tell an untouched index from one set to 0.
    constexpr float untouched = -7.0f;
    for (const auto& [kind, defaults] : cases)
    {
        SCOPED_TRACE (static_cast<int> (kind));
        auto def = defWithParams (untouched);
        // The kind must be set first, because applyKindDefaults takes it from the record. The cast
        // values 9 and -1 match no listed kind and must write nothing.
        def.kind = kind;
        applyKindDefaults (def);

        // Starts as all untouched and then takes the listed pairs. For audioInput, index 1 becomes
        // 0.2, index 2 becomes 1 and the other 30 stay at -7.
        float expected[soundParamCount];
        std::fill (std::begin (expected), std::end (expected), untouched);
        for (const auto& [index, value] : defaults)
            expected[index] = value;
        for (int i = 0; i < soundParamCount; ++i)
            EXPECT_EQ (def.params[i], expected[i]) << "param " << i;
    }
}

TEST (SoundDef, MakeSoundDefLayersOverridesOnKindDefaults)
{
    // The fm defaults set indices 1 to 5 to 1, so the pair for index 1 must win over a default
    // while index 2 shows one that survives. Index 7 is listed twice, 3 and then 4.5, and index 31
    // is the last valid one.
    const auto def = makeSoundDef ("Test", VoiceKind::fm, SoundCategory::bass, 55,
                                   { { 1, 0 }, { 7, 3 }, { 7, 4.5f }, { 31, -2 } }, bipolarMacro ("A", 1, 1),
                                   unipolarMacro ("B", 2, 2, 0.25f), SoundMacro{});
    EXPECT_STREQ (def.name, "Test");
    EXPECT_EQ (def.kind, VoiceKind::fm);
    EXPECT_EQ (def.category, SoundCategory::bass);
    EXPECT_EQ (def.baseFrequency, 55.0f);
    EXPECT_EQ (def.params[1], 0.0f) << "a listed 0 replaces the kind default";
    EXPECT_EQ (def.params[2], 1.0f) << "unlisted index keeps the kind default";
    EXPECT_EQ (def.params[7], 4.5f) << "the later pair for an index wins";
    EXPECT_EQ (def.params[31], -2.0f);
    EXPECT_EQ (def.params[0], 0.0f);
    EXPECT_STREQ (def.macros[0].label, "A");
    EXPECT_STREQ (def.macros[1].label, "B");
    EXPECT_TRUE (def.macros[1].unipolar);
    expectDefaultMacro (def.macros[2]);
}

TEST (SoundDef, MacrosOffsetTheirTargetsFromTheGivenPositions)
{
    auto def = makeSoundDef ("Test", VoiceKind::analog, SoundCategory::perc, 100, { { 0, 10 }, { 30, 1 } },
                             bipolarMacro ("BI", 0, 4, 30, -2), unipolarMacro ("UNI", 0, 3, 0), SoundMacro{});
    // A copy taken before the first call, compared at the end to show that applying macros leaves
    // the record's parameters alone.
    const SoundDef stored = def;

    float p[soundParamCount];
    // Offsets are (0.5 - 0.5) for the bipolar macro and 0 for the unipolar one. The third slot
    // gets 0.9, but it has no target.
    applySoundMacros (def, 0.5f, 0.0f, 0.9f, p);
    for (int i = 0; i < soundParamCount; ++i)
        EXPECT_EQ (p[i], def.params[i]) << "centred bipolar, unipolar at 0 and an empty slot add nothing";

    // Parameter 0 becomes 10 + 2 + 1.5 = 13.5 and parameter 30 becomes 1 - 1 = 0.
    applySoundMacros (def, 1.0f, 0.5f, 0.5f, p);
    EXPECT_EQ (p[0], 10.0f + 0.5f * 4.0f + 0.5f * 3.0f) << "both macros add to the same target";
    EXPECT_EQ (p[30], 1.0f + 0.5f * -2.0f) << "the offset is used for the second target too";

    // The same output array is used again: the result is 10 - 2 = 8, not an offset from the
    // earlier 13.5, so each call must start from the stored parameters.
    applySoundMacros (def, 0.0f, 0.0f, 0.0f, p);
    EXPECT_EQ (p[0], 10.0f - 0.5f * 4.0f);
    EXPECT_EQ (p[30], 1.0f + 1.0f);

    for (int i = 0; i < soundParamCount; ++i)
        EXPECT_EQ (def.params[i], stored.params[i]) << "the definition is never written";
}

TEST (SoundDef, MacroWithoutTargetsChangesNothing)
{
    // At position 1 a depth of 100 would add 50 to a target, so the result stays at 1 only if -1
    // is skipped and not used as an array index.
    SoundDef def = defWithParams (1.0f);
    def.macros[0].param1 = -1;
    def.macros[0].param2 = -1;
    def.macros[0].depth1 = 100;
    def.macros[0].depth2 = 100;
    float p[soundParamCount];
    applySoundMacros (def, 1.0f, 1.0f, 1.0f, p);
    for (float v : p)
        EXPECT_EQ (v, 1.0f);
}

TEST (SoundDef, LookupClampsTheIndex)
{
    const std::vector<std::pair<int, const char*>> cases{
        { INT_MIN, "Kick Analog" }, { -1, "Kick Analog" }, { 0, "Kick Analog" },   { 21, "Chords" },
        { 49, "Audio Input" },      { 50, "Audio Input" }, { 255, "Audio Input" }, { INT_MAX, "Audio Input" },
    };
    for (const auto& [index, name] : cases)
        EXPECT_STREQ (getSoundDef (index).name, name) << "index " << index;
    // Compares addresses, not contents: a clamped index must return the end row itself, not a copy
    // of it.
    EXPECT_EQ (&getSoundDef (-1), &getSoundDef (0));
    EXPECT_EQ (&getSoundDef (255), &getSoundDef (49));
}

TEST (SoundDef, LoudnessClampsTheIndex)
{
    // Loudness clamps like the lookup: below 0 it gives the value of row 0, and above 49 that of
    // row 49.
    const std::vector<std::pair<int, float>> cases{
        { INT_MIN, 0.847f }, { -3, 0.847f }, { 0, 0.847f }, { 1, 1.101f }, { 21, 0.534f },
        { 44, 1.302f },      { 45, 0.184f }, { 49, 1.0f },  { 77, 1.0f },  { INT_MAX, 1.0f },
    };
    for (const auto& [index, loudness] : cases)
        EXPECT_EQ (getSoundLoudness (index), loudness) << "index " << index;
}

// Run in its own process by CTest, so this is the call that builds the table.
TEST (SoundDef, ConcurrentFirstLookupsShareOneTable)
{
    // A starting gate: each thread counts itself in and spins until both have arrived, so the two
    // first lookups run as close together as possible.
    std::atomic<int> ready{ 0 };
    // Each thread writes only its own slot, and the slots are read after both joins, so the array
    // needs no lock.
    const SoundDef* seen[2] = {};
    auto lookup = [&] (int slot)
    {
        ready.fetch_add (1);
        while (ready.load() < 2)
            std::this_thread::yield();
        seen[slot] = &getSoundDef (21);
    };
    std::thread a (lookup, 0);
    std::thread b (lookup, 1);
    a.join();
    b.join();

    ASSERT_NE (seen[0], nullptr);
    EXPECT_EQ (seen[0], seen[1]);
    EXPECT_EQ (seen[0], &getSoundDef (21));
    EXPECT_STREQ (seen[0]->name, "Chords");
    // Subtracting pointers has a meaning only inside one array, so the test relies on the table
    // being stored contiguously.
    EXPECT_EQ (seen[0] - &getSoundDef (0), 21) << "rows of one contiguous table";
}
