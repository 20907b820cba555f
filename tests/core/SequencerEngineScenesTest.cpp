#include "core/EngineHarness.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
constexpr double samplesPerBeat = 24000.0; // 120 BPM at 48000 Hz

int64_t beatToSample (double beat)
{
    return static_cast<int64_t> (beat * samplesPerBeat + 0.5);
}

// Only track 1 plays: every 1/32 step, on `note`, shifted by `shift` percent of a step.
void thirtySecondsOn (Pattern& pattern, int note, int shift)
{
    for (auto& track : pattern.tracks)
        for (auto& step : track.steps)
            step.on = 0;
    Track& track = pattern.tracks[0];
    track.speed = 5;
    track.length = 64;
    track.note = static_cast<uint8_t> (note);
    for (auto& step : track.steps)
    {
        step.on = 1;
        step.shift = static_cast<int8_t> (shift);
    }
}

bool samePattern (const Pattern& a, const Pattern& b)
{
    return std::memcmp (&a, &b, sizeof (Pattern)) == 0;
}
} // namespace

TEST (SequencerEngineScenes, PendingSceneSwitchesOnTheNextBarWhilePlaying)
{
    EngineHarness h;
    Session& s = *h.session;
    thirtySecondsOn (s.current, 36, 50); // old pattern: hits a sixteenth of a beat after each 1/32
    thirtySecondsOn (s.scenes[3], 60, 0);
    s.sceneStored[3] = 1;

    h.engine.running = true;
    h.run (beatToSample (6.5), 8192);
    h.engine.pendingScene = 3;
    h.run (beatToSample (7.9) - h.samplesDone, 8192);
    EXPECT_EQ (h.engine.pendingScene, 3) << "no bar line in these blocks";
    EXPECT_EQ (h.engine.activeScene, -1);

    // The block from 7.9 to 8.2 beats: 7.9 to 8 from the old pattern, 8 to 8.2 from scene 3.
    const auto ons = noteOns (h.processBlock (static_cast<int> (beatToSample (8.2) - beatToSample (7.9))));
    ASSERT_EQ (ons.size(), 3u);
    EXPECT_EQ (describe (ons[0]), describe ({ beatToSample (7.9375), true, 36, 1, 100 }));
    EXPECT_EQ (describe (ons[1]), describe ({ beatToSample (8.0), true, 60, 1, 100 }));
    EXPECT_EQ (describe (ons[2]), describe ({ beatToSample (8.125), true, 60, 1, 100 }));
    EXPECT_EQ (h.engine.activeScene, 3);
    EXPECT_EQ (h.engine.pendingScene, -1);
    EXPECT_TRUE (samePattern (s.current, s.scenes[3]));
    EXPECT_EQ (s.sceneStored[3], 1);
}

TEST (SequencerEngineScenes, PendingSceneSwitchesAtOnceWhileStopped)
{
    EngineHarness h;
    Session& s = *h.session;
    thirtySecondsOn (s.scenes[6], 60, 0);
    s.sceneStored[6] = 1;
    const Pattern before = s.current;

    h.engine.pendingScene = 5; // empty slot: the request is dropped, nothing changes
    h.processBlock (64);
    EXPECT_EQ (h.engine.pendingScene, -1);
    EXPECT_EQ (h.engine.activeScene, -1);
    EXPECT_TRUE (samePattern (s.current, before));

    h.engine.pendingScene = 6;
    h.processBlock (64);
    EXPECT_EQ (h.engine.pendingScene, -1);
    EXPECT_EQ (h.engine.activeScene, 6);
    EXPECT_TRUE (samePattern (s.current, s.scenes[6]));
    EXPECT_TRUE (h.events.empty());
}

// A block that starts a hair past a bar line switches the scene at its start; the hit on the bar
// was played by the block before and does not play again from the new scene.
TEST (SequencerEngineScenes, HitOnTheBarPlaysOnceWhenTheBlockStartsJustPastIt)
{
    EngineHarness h;
    Session& s = *h.session;
    thirtySecondsOn (s.current, 36, 0);
    thirtySecondsOn (s.scenes[3], 60, 0);
    s.sceneStored[3] = 1;

    // At 192 kHz and 20 BPM a beat is 576000 samples: the second block starts 3e-9 beats (under
    // 0.002 samples) past beat 4.
    h.engine.prepare (192000.0, EngineHarness::maxBlock);
    h.settings.hostSync = true;
    h.host.hostPpqValid = true;
    h.host.hostPlaying = true;
    h.host.hostBpm = 20.0;
    h.followHost = true;
    const int block = 64;
    h.host.hostPpq = 4.0 + 3e-9 - block * 20.0 / (192000.0 * 60.0);

    const auto before = noteOns (h.processBlock (block));
    ASSERT_EQ (before.size(), 1u);
    EXPECT_EQ (before[0].note, 36);

    h.engine.pendingScene = 3;
    EXPECT_TRUE (noteOns (h.processBlock (block)).empty());
    EXPECT_EQ (h.engine.activeScene, 3);
}
