/*
 * Pins the values that default-constructed EngineSettings and PlayContext objects start with, so a
 * changed initialiser fails here; no processor runs.
 */
#include "core/BlockSettings.h"

#include <gtest/gtest.h>

TEST (BlockSettings, FreshEngineSettingsHoldTheDefaults)
{
    const EngineSettings settings;
    EXPECT_EQ (settings.swing, 0.0f);
    EXPECT_EQ (settings.swingStyle, 0);
    EXPECT_EQ (settings.root, 0);
    EXPECT_EQ (settings.transpose, 0);
    EXPECT_EQ (settings.scaleMask, 0x0FFF);
    // The message appended with << t tells which track broke, since both checks sit in one loop.
    for (int t = 0; t < trackCount; ++t)
    {
        EXPECT_EQ (settings.level[t], 1.0f) << t;
        EXPECT_FALSE (settings.muted[t]) << t;
    }
    EXPECT_EQ (settings.tempo, 124.0f);
    EXPECT_EQ (settings.volume, 0.7f);
    EXPECT_TRUE (settings.hostSync);
    EXPECT_TRUE (settings.builtInSounds);
    EXPECT_EQ (settings.midiKeysMode, 1);
}

TEST (BlockSettings, FreshPlayContextHasNoOutputsAndAStoppedHost)
{
    const PlayContext context;
    EXPECT_EQ (context.left, nullptr);
    EXPECT_EQ (context.right, nullptr);
    EXPECT_EQ (context.midi, nullptr);
    EXPECT_FALSE (context.hostPpqValid);
    EXPECT_FALSE (context.hostPlaying);
    EXPECT_EQ (context.hostPpq, 0.0);
    // Differs from the 124 in EngineSettings: the two tempo defaults are independent.
    EXPECT_EQ (context.hostBpm, 120.0);
}
