/*
 * Checks which tempo, position and play switch the engine follows, with and without host sync, and
 * that it stays usable when the host sends unusable values. Each test fills in the settings and
 * host fields first, because the engine picks them up in processBlock, and then reads back the
 * state it publishes.
 */
#include "core/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
} // namespace

TEST (SequencerEngineTransport, TempoIsClampedAndPublished)
{
    struct Case
    {
        bool synced;
        double tempo;
        double expected;
    };
    // A synced NaN tempo gives 120, neither the parameter's 124 nor a limit. NaN fails every
    // comparison, so a plain clamp would let it through.
    for (const Case c : { Case{ false, 10.0, 20.0 }, Case{ false, 500.0, 400.0 }, Case{ true, 133.0, 133.0 },
                          Case{ true, 1e9, 400.0 }, Case{ true, notANumber, 120.0 } })
    {
        EngineHarness h;
        h.settings.hostSync = c.synced;
        h.settings.tempo = static_cast<float> (c.synced ? 124.0 : c.tempo);
        h.host.hostPpqValid = true;
        h.host.hostPlaying = true;
        // The source not in use gets a different tempo, 99 here or 124 above, so reading the wrong
        // one shows up.
        h.host.hostBpm = c.synced ? c.tempo : 99.0;
        h.engine.running = true;
        h.processBlock (480);
        EXPECT_EQ (h.engine.currentBpm.load(), c.expected) << c.tempo;
        EXPECT_TRUE (h.engine.playing);
        // At 120 BPM, 480 samples move the position by 0.02 beats.
        EXPECT_DOUBLE_EQ (h.engine.position, 480 * c.expected / (48000.0 * 60.0)) << c.tempo;
    }
}

TEST (SequencerEngineTransport, SyncWithoutAHostPositionRunsOnThePlaySwitch)
{
    EngineHarness h;
    h.settings.hostSync = true; // the standalone application: no host position
    h.host.hostPlaying = true;
    h.processBlock (480);
    EXPECT_FALSE (h.engine.playing);

    h.engine.running = true;
    h.processBlock (480);
    EXPECT_TRUE (h.engine.playing);
    EXPECT_EQ (h.engine.blockStartBeat, 0.0);
    EXPECT_EQ (h.engine.currentBpm.load(), 120.0); // the tempo parameter
}

TEST (SequencerEngineTransport, HostPositionsThatAreNotNumbersAreHarmless)
{
    // 1e300 is finite but far beyond any 64-bit integer, so a check for finite values alone would
    // not catch it.
    for (const double ppq : { notANumber, infinity, -infinity, 1e300 })
    {
        EngineHarness h;
        h.settings.hostSync = true;
        h.host.hostPpqValid = true;
        h.host.hostPlaying = true;
        h.host.hostPpq = ppq;
        h.host.hostBpm = 120.0;
        for (int b = 0; b < 8; ++b)
            h.processBlock (4096);
        EXPECT_TRUE (std::isfinite (h.engine.position)) << ppq;
        // A stopped track reports -1, so this also shows that the transport is running.
        for (int t = 0; t < trackCount; ++t)
            EXPECT_GE (h.engine.currentStep[t], 0) << ppq;
        h.host.hostPlaying = false;
        h.processBlock (4096);
        EXPECT_EQ (findNoteOffFault (h.events), "") << ppq;
    }
}
