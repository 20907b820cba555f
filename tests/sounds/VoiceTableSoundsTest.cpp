/*
 * Runs a table-wide playback check, once for the FM kind and once for the modal kind. The test
 * walks the whole sound table, skips other kinds and plays each match as a fresh note at two
 * pitches. The number of matches is compared with the expected count, so a pass cannot come from a
 * loop that found nothing to play.
 */
#include "sounds/SoundDef.h"
#include "sounds/Voice.h"
#include "tests/support/VoiceRender.h"

#include <gtest/gtest.h>

namespace
{
struct KindCase
{
    VoiceKind kind;
    // Has to change together with the table whenever a sound of this kind is added or removed.
    int soundsInTable;
};

class EveryTableSound : public ::testing::TestWithParam<KindCase>
{
};

// Every sound of the kind, at its base frequency and two octaves up, plays a finite, audible,
// bounded note that ends by itself.
TEST_P (EveryTableSound, PlaysAtTwoPitchesAndEnds)
{
    constexpr float sampleRate = 48000.0f;
    int sounds = 0;
    for (int index = 0; index < soundCount; ++index)
    {
        const auto& def = getSoundDef (index);
        if (def.kind != GetParam().kind)
            continue;
        ++sounds;
        for (float octaveFactor : { 1.0f, 4.0f })
        {
            SCOPED_TRACE (::testing::Message()
                          << def.name << " at " << def.baseFrequency * octaveFactor << " Hz");
            // The settings come from the table index first; the frequency is then replaced for the
            // pitch under test.
            auto settings = voicerender::engineNoteSettings (index, 0.25f);
            settings.frequency = def.baseFrequency * octaveFactor;
            voicerender::VoiceNote note (def, settings);
            const auto out = note.renderUntilEnd (static_cast<int> (10.0f * sampleRate));

            EXPECT_TRUE (voicerender::allFinite (out));
            EXPECT_GT (voicerender::peakOf (out), 0.02f);
            EXPECT_LT (voicerender::peakOf (out), 2.0f);
            EXPECT_FALSE (note.voice.active);
        }
    }
    EXPECT_EQ (sounds, GetParam().soundsInTable);
}

INSTANTIATE_TEST_SUITE_P (Kinds, EveryTableSound,
                          ::testing::Values (KindCase{ VoiceKind::fm, 8 }, KindCase{ VoiceKind::modal, 8 }),
                          [] (const auto& info)
                          { return info.param.kind == VoiceKind::fm ? "Fm" : "Modal"; });
} // namespace
