#include "core/Session.h"

#include "sounds/SoundDef.h"

namespace
{
struct StarterTrack
{
    uint8_t note;
    uint8_t channel;
    uint8_t key;
    uint8_t length;
    uint8_t repeatShape;
    uint8_t euclidPulses;
    uint8_t euclidRotation;
    const char* steps; // one character per written step from step 0: 'x' on, '.' off
    uint8_t velocity;  // of every written step
};

// Speed 1/16 and direction Forward (the track defaults) everywhere; unwritten steps stay default.
// The drum hits are the euclid rhythms of the stored pulses and rotation.
constexpr StarterTrack starterTracks[trackCount] = {
    // note ch key len shape pulses rot  steps                 velocity
    { 36, 1, 0, 16, 0, 4, 0, "x...x...x...x...", 118 }, // kick
    { 38, 1, 0, 16, 0, 4, 0, "", 100 },
    { 39, 1, 0, 16, 0, 2, 4, "....x.......x...", 105 }, // clap
    { 42, 1, 0, 16, 0, 8, 2, "x.x.x.x.x.x.x.x.", 64 },  // closed hat, accents below
    { 46, 1, 0, 16, 0, 3, 2, "..x.....x....x..", 85 },  // open hat
    { 45, 1, 0, 16, 0, 4, 0, "", 100 },
    { 50, 1, 0, 12, 1, 5, 0, "x..x.x..x.x.", 70 }, // rim over 12 steps, fading repeats
    { 51, 1, 0, 16, 0, 4, 0, "", 100 },
    { 36, 2, 1, 16, 0, 5, 3, "x..x...x..x..x..", 100 }, // bass line, pitches below
    { 48, 2, 1, 16, 0, 4, 0, "", 100 },
    { 60, 2, 1, 16, 0, 4, 0, "", 100 },
    { 60, 2, 1, 16, 0, 4, 0, "", 100 },
    { 72, 2, 1, 16, 0, 4, 0, "", 100 },
    { 67, 2, 1, 16, 0, 4, 0, "", 100 },
    { 55, 2, 1, 16, 0, 4, 0, "", 100 },
    { 43, 2, 1, 16, 0, 4, 0, "", 100 },
};

// Per track: the category and the ordinal within it of its default built-in sound.
constexpr SoundCategory defaultSoundCategories[trackCount] = {
    SoundCategory::kick,  SoundCategory::snare, SoundCategory::clap,  SoundCategory::hat,
    SoundCategory::hat,   SoundCategory::tom,   SoundCategory::perc,  SoundCategory::cymbal,
    SoundCategory::bass,  SoundCategory::bass,  SoundCategory::synth, SoundCategory::synth,
    SoundCategory::synth, SoundCategory::synth, SoundCategory::perc,  SoundCategory::tom,
};
constexpr int32_t defaultSoundOrdinals[trackCount] = { 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1, 1 };
} // namespace

void writeStarterPattern (Pattern& pattern)
{
    pattern = Pattern{};

    for (int t = 0; t < trackCount; ++t)
    {
        const StarterTrack& row = starterTracks[t];
        Track& track = pattern.tracks[t];
        track.note = row.note;
        track.channel = row.channel;
        track.key = row.key;
        track.length = row.length;
        track.repeatShape = row.repeatShape;
        track.euclidPulses = row.euclidPulses;
        track.euclidRotation = row.euclidRotation;

        for (int s = 0; row.steps[s] != '\0'; ++s)
        {
            track.steps[s].on = row.steps[s] == 'x' ? 1 : 0;
            track.steps[s].velocity = row.velocity;
        }
    }

    Track& closedHat = pattern.tracks[3];
    for (int s : { 2, 6, 10, 14 })
        closedHat.steps[s].velocity = 92;

    // Repeats on steps that are off: heard once the user turns those steps on.
    pattern.tracks[4].steps[14].repeats = 2;
    pattern.tracks[6].steps[4].repeats = 3;

    Track& bass = pattern.tracks[8];
    bass.steps[3].pitch = 2;
    bass.steps[9].pitch = 2;
    bass.steps[6].pitch = 3;
    bass.steps[13].pitch = 3;
    bass.steps[15].pitch = -1;
}

int32_t findSoundIndex (int32_t category, int32_t ordinal)
{
    int32_t firstMatch = -1;
    for (int32_t i = 0; i < soundCount; ++i)
    {
        if (static_cast<int32_t> (getSoundDef (i).category) != category)
            continue;
        if (ordinal == 0)
            return i;
        if (firstMatch < 0)
            firstMatch = i;
        --ordinal;
    }
    return firstMatch >= 0 ? firstMatch : 0;
}

void Session::resetSession()
{
    *this = Session{};
    writeStarterPattern (current);

    for (int t = 0; t < trackCount; ++t)
    {
        const auto sound =
            findSoundIndex (static_cast<int32_t> (defaultSoundCategories[t]), defaultSoundOrdinals[t]);
        current.tracks[t].sound = static_cast<uint8_t> (sound);
    }
}
