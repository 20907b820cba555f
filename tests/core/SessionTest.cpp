/*
 * Pins down the byte layout of the saved Session, the content resetSession writes, and the lookup
 * from sound category and ordinal to sound index. Layout tests compare raw bytes and fixed
 * offsets, so reordering or resizing a field fails here. Reset tests mostly fill a Session with
 * garbage first, then check the result against a table of expected tracks, a hand-built Pattern
 * and the Euclid function. Each test builds its own Session on the heap, so they share only the
 * constant table and can run in any order.
 */
#include "core/Session.h"
#include "core/Euclid.h"
#include "sounds/SoundDef.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Copies the whole object representation, any padding included, so Record must be trivially
// copyable.
template <typename Record>
std::vector<uint8_t> bytesOf (const Record& record)
{
    std::vector<uint8_t> bytes (sizeof (Record));
    std::memcpy (bytes.data(), &record, sizeof (Record));
    return bytes;
}

// The fill overwrites what the constructor set, so a byte that resetSession fails to write keeps
// the fill value and shows up in a comparison.
std::unique_ptr<Session> garbageFilledSession (uint8_t fill)
{
    auto session = std::make_unique<Session>();
    std::memset (static_cast<void*> (session.get()), fill, sizeof (Session));
    return session;
}

// Scans all maxSteps steps rather than the track's length, so a stray step past the pattern's end
// appears in the result. The indices come out ascending, and the expected lists must be written in
// that order.
std::vector<int> onSteps (const Track& track)
{
    std::vector<int> on;
    for (int s = 0; s < maxSteps; ++s)
        if (track.steps[s].on != 0)
            on.push_back (s);
    return on;
}

// Rows are filled by position, so the order of these fields must match the columns of the table
// below.
struct StarterRow
{
    int note, channel, key, length, repeatShape, pulses, rotation;
    std::vector<int> on;
};

// Track 1..16 of the starter pattern.
const StarterRow starterRows[trackCount] = {
    { 36, 1, 0, 16, 0, 4, 0, { 0, 4, 8, 12 } },
    { 38, 1, 0, 16, 0, 4, 0, {} },
    { 39, 1, 0, 16, 0, 2, 4, { 4, 12 } },
    { 42, 1, 0, 16, 0, 8, 2, { 0, 2, 4, 6, 8, 10, 12, 14 } },
    { 46, 1, 0, 16, 0, 3, 2, { 2, 8, 13 } },
    { 45, 1, 0, 16, 0, 4, 0, {} },
    { 50, 1, 0, 12, 1, 5, 0, { 0, 3, 5, 8, 10 } },
    { 51, 1, 0, 16, 0, 4, 0, {} },
    { 36, 2, 1, 16, 0, 5, 3, { 0, 3, 7, 10, 13 } },
    { 48, 2, 1, 16, 0, 4, 0, {} },
    { 60, 2, 1, 16, 0, 4, 0, {} },
    { 60, 2, 1, 16, 0, 4, 0, {} },
    { 72, 2, 1, 16, 0, 4, 0, {} },
    { 67, 2, 1, 16, 0, 4, 0, {} },
    { 55, 2, 1, 16, 0, 4, 0, {} },
    { 43, 2, 1, 16, 0, 4, 0, {} },
};
} // namespace

TEST (SessionLayout, DefaultStepAndTrackBytes)
{
    EXPECT_EQ (bytesOf (Step{}), (std::vector<uint8_t>{ 0x00, 0x64, 0x32, 0x01, 0x64, 0x00, 0x00, 0x00 }));

    const auto track = bytesOf (Track{});
    for (int s = 0; s < maxSteps; ++s)
        EXPECT_TRUE (std::equal (track.begin() + 8 * s, track.begin() + 8 * s + 8, bytesOf (Step{}).begin()))
            << s;
    // The 64 steps of 8 bytes take 512 bytes; the track's own fields follow. Comparing up to the
    // end also fixes the size of Track at 522 bytes.
    EXPECT_EQ (std::vector<uint8_t> (track.begin() + 512, track.end()),
               (std::vector<uint8_t>{ 16, 3, 0, 36, 1, 0, 0, 0, 4, 0 }));
}

TEST (SessionLayout, FieldsSitAtTheirStoredOffsets)
{
    auto session = std::make_unique<Session>();
    const auto* base = reinterpret_cast<const uint8_t*> (session.get());

    // A pattern is 16 tracks of 522 bytes, 8352 in all. The current pattern comes first, so scene
    // 2 starts at 3 * 8352; pitch is byte 6 of its step, and -3 is stored as 0xFD.
    session->scenes[2].tracks[5].steps[7].pitch = -3;
    EXPECT_EQ (base[8352 * 3 + 522 * 5 + 8 * 7 + 6], 0xFD);
    session->current.tracks[15].euclidRotation = 9;
    EXPECT_EQ (base[522 * 15 + 521], 9);
    // The current pattern and eight scenes fill 9 * 8352 = 75168 bytes, so the stored flags start
    // there, the two-byte scale mask follows at 75176 and the reserved bytes at 75178.
    session->sceneStored[7] = 1;
    EXPECT_EQ (base[75168 + 7], 1);
    session->reserved[5] = 0x5A;
    EXPECT_EQ (base[75183], 0x5A);

    // Read before the mask is assigned below: this is the constructor's default, 0x0AB5.
    EXPECT_EQ (base[75176], 0xB5) << "custom scale mask, low byte first";
    EXPECT_EQ (base[75177], 0x0A);
    session->customScaleMask = 0x0912;
    EXPECT_EQ (base[75176], 0x12);
    EXPECT_EQ (base[75177], 0x09);
}

TEST (SessionReset, GivesTheSameBytesWhateverTheSessionHeld)
{
    auto first = garbageFilledSession (0xA5);
    first->resetSession();
    auto second = garbageFilledSession (0x00);
    second->resetSession();
    auto third = garbageFilledSession (0xFF);
    third->resetSession();
    // Resetting twice must give the same bytes as resetting once.
    third->resetSession();

    EXPECT_EQ (std::memcmp (first.get(), second.get(), sizeof (Session)), 0);
    EXPECT_EQ (std::memcmp (first.get(), third.get(), sizeof (Session)), 0);
}

TEST (SessionReset, EmptiesScenesAndRestoresTheCustomScale)
{
    auto session = garbageFilledSession (0xA5);
    session->resetSession();

    // Scenes go back to the plain default Pattern, not to the starter pattern that the reset
    // writes into the current one.
    const auto defaultPattern = bytesOf (Pattern{});
    for (int s = 0; s < sceneCount; ++s)
    {
        EXPECT_EQ (session->sceneStored[s], 0) << s;
        EXPECT_EQ (bytesOf (session->scenes[s]), defaultPattern) << s;
    }
    EXPECT_EQ (session->customScaleMask, 0x0AB5);
    for (uint8_t b : session->reserved)
        EXPECT_EQ (b, 0);
}

TEST (SessionReset, WritesTheStarterPattern)
{
    auto session = garbageFilledSession (0x5C);
    session->resetSession();

    for (int t = 0; t < trackCount; ++t)
    {
        const Track& track = session->current.tracks[t];
        const StarterRow& row = starterRows[t];
        SCOPED_TRACE (testing::Message() << "track " << t + 1);
        EXPECT_EQ (track.note, row.note);
        EXPECT_EQ (track.channel, row.channel);
        EXPECT_EQ (track.key, row.key);
        EXPECT_EQ (track.length, row.length);
        EXPECT_EQ (track.speed, 3);
        EXPECT_EQ (track.direction, 0);
        EXPECT_EQ (track.repeatShape, row.repeatShape);
        EXPECT_EQ (track.euclidPulses, row.pulses);
        EXPECT_EQ (track.euclidRotation, row.rotation);
        EXPECT_EQ (onSteps (track), row.on);
    }
}

TEST (SessionReset, StarterStepValues)
{
    auto session = std::make_unique<Session>();
    session->resetSession();
    const auto& tracks = session->current.tracks;

    // Expected velocity of steps 0..15 per track; every other step field stays default unless
    // listed below, and steps 16..63 are default everywhere.
    std::array<std::array<int, 16>, trackCount> velocity{};
    for (auto& v : velocity)
        v.fill (100);
    velocity[0].fill (118);
    velocity[2].fill (105);
    velocity[3].fill (64);
    for (int s : { 2, 6, 10, 14 })
        velocity[3][s] = 92;
    velocity[4].fill (85);
    // This track is 12 steps long; its steps 12 to 15 keep the default velocity of 100.
    for (int s = 0; s < 12; ++s)
        velocity[6][s] = 70;

    // Starts from default steps, so whatever is not set here, including all of steps 16 to 63,
    // must still be at its default for the memcmp below to match.
    Pattern expected;
    for (int t = 0; t < trackCount; ++t)
        for (int s = 0; s < 16; ++s)
        {
            expected.tracks[t].steps[s].velocity = static_cast<uint8_t> (velocity[t][s]);
            expected.tracks[t].steps[s].on = tracks[t].steps[s].on; // checked in WritesTheStarterPattern
        }
    expected.tracks[4].steps[14].repeats = 2;
    expected.tracks[6].steps[4].repeats = 3;
    // Pitches are set on steps that are off too: in this track 3 and 13 are on, while 6, 9 and 15
    // are off.
    expected.tracks[8].steps[3].pitch = 2;
    expected.tracks[8].steps[9].pitch = 2;
    expected.tracks[8].steps[6].pitch = 3;
    expected.tracks[8].steps[13].pitch = 3;
    expected.tracks[8].steps[15].pitch = -1;

    for (int t = 0; t < trackCount; ++t)
        EXPECT_EQ (std::memcmp (expected.tracks[t].steps, tracks[t].steps, sizeof (tracks[t].steps)), 0)
            << "track " << t + 1;
    EXPECT_EQ (tracks[4].steps[14].on, 0) << "the repeats sit on steps that are off";
    EXPECT_EQ (tracks[6].steps[4].on, 0);
}

TEST (SessionReset, StarterDrumHitsAreTheEuclidRhythmsOfTheirStoredValues)
{
    auto session = std::make_unique<Session>();
    session->resetSession();

    // The tracks that have steps on. The others store a pulse count as well but stay empty, so the
    // rule does not hold for them.
    for (int t : { 0, 2, 3, 4, 6, 8 })
    {
        const Track& track = session->current.tracks[t];
        // Runs past the track's length, where no pulse may be reported. For example, 3 pulses over
        // 16 steps fall on 0, 6 and 11, and rotation 2 moves them to 2, 8 and 13.
        for (int e = 0; e < maxSteps; ++e)
            EXPECT_EQ (track.steps[e].on != 0,
                       isEuclidPulse (e, track.length, track.euclidPulses, track.euclidRotation))
                << "track " << t + 1 << " step " << e;
    }
}

TEST (SessionReset, GivesEveryTrackItsDefaultSound)
{
    auto session = std::make_unique<Session>();
    session->resetSession();

    const int expected[trackCount] = { 0, 3, 5, 6, 20, 8, 9, 7, 11, 22, 21, 28, 29, 43, 10, 32 };
    for (int t = 0; t < trackCount; ++t)
        EXPECT_EQ (session->current.tracks[t].sound, expected[t]) << "track " << t + 1;
}

TEST (FindSoundIndex, CountsOrdinalsWithinTheCategory)
{
    const int kick = static_cast<int> (SoundCategory::kick);
    // Kicks are not contiguous among the sounds: ordinal 3 skips the other categories in between
    // and lands on index 12.
    const int kicks[] = { 0, 1, 2, 12, 17, 24, 30 };
    for (int ordinal = 0; ordinal < 7; ++ordinal)
        EXPECT_EQ (findSoundIndex (kick, ordinal), kicks[ordinal]) << ordinal;

    EXPECT_EQ (findSoundIndex (kick, 7), 0) << "past the last kick: the first kick";
    EXPECT_EQ (findSoundIndex (kick, 1000), 0);
    EXPECT_EQ (findSoundIndex (static_cast<int> (SoundCategory::hat), 1), 20);
    EXPECT_EQ (findSoundIndex (static_cast<int> (SoundCategory::synth), 3), 43);
    EXPECT_EQ (findSoundIndex (static_cast<int> (SoundCategory::input), 0), 49);
}

TEST (FindSoundIndex, UnknownCategoryGivesSoundZero)
{
    for (int category : { -1, 11, 99 })
        for (int ordinal : { 0, 2 })
            EXPECT_EQ (findSoundIndex (category, ordinal), 0) << category << " " << ordinal;
}
