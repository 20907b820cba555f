// SequencerEngine: starting, rendering and mixing the built-in voices. Note starts are noted
// while the session lock is held and played once it is released: the voices are mixed in time
// order up to each start, which then chokes the track's sounding voice and starts the other one
// at its own sample, so every hit of a block is heard, whatever the host's block size.

#include "core/SequencerEngine.h"

#include "sounds/SoundTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr int keyTrackReferenceNote = 48; // a KEY track's sound plays its base frequency here
constexpr float minGateSeconds = 0.02f;
constexpr float maxGateSeconds = 2.0f;
constexpr float mixHeadroom = 0.7f;

// Bass and synth notes hold for their length; every other sound plays as a one-shot.
bool isGatedCategory (SoundCategory category)
{
    return category == SoundCategory::bass || category == SoundCategory::synth;
}
} // namespace

// Audio thread, with sessionLock held: takes from the Session all that the start needs.
void SequencerEngine::noteVoiceStart (int track, int note, int velocity, double lengthSamples, int pos)
{
    // prepare() made room for every note-on of a block it prepared for; only a longer block, which
    // plays no voices, can find the list full.
    if (numVoiceStarts == static_cast<int32_t> (voiceStarts.size()))
        return;

    const Track& trackData = session->current.tracks[track];
    const int sound = std::min<int> (trackData.sound, soundCount - 1);
    const SoundDef& def = getSoundDef (sound);
    const int referenceNote = trackData.key != 0 ? keyTrackReferenceNote : trackData.note;

    VoiceStart& start = voiceStarts[static_cast<size_t> (numVoiceStarts)];
    start.position = pos;
    start.order = numVoiceStarts;
    start.track = track;
    start.sound = sound;
    start.noteFrequency = def.baseFrequency * std::exp2 (static_cast<float> (note - referenceNote) / 12.0f);
    start.gateSeconds =
        isGatedCategory (def.category)
            ? juce::jlimit (minGateSeconds, maxGateSeconds, static_cast<float> (lengthSamples / sampleRate))
            : 0.0f;
    start.velocityGain = static_cast<float> (velocity) / 127.0f * getSoundLoudness (sound);
    ++numVoiceStarts;
}

// Audio thread, after sessionLock is released.
void SequencerEngine::playVoices (const PlayContext& ctx, float volume)
{
    // Time order: each start chokes the note before it on its track and takes the next seed.
    const int numStarts = std::exchange (numVoiceStarts, 0);
    if (numStarts > 1)
        std::sort (voiceStarts.begin(), voiceStarts.begin() + numStarts,
                   [] (const VoiceStart& a, const VoiceStart& b)
                   { return a.position != b.position ? a.position < b.position : a.order < b.order; });

    // Without an output, or with a block the mix buffer cannot hold, the voices start but do not
    // advance: they wait for the next block that renders, from their start offsets.
    if (ctx.left == nullptr || blockSize > static_cast<int> (mixBuffer.size()))
    {
        for (int i = 0; i < numStarts; ++i)
            startVoice (voiceStarts[static_cast<size_t> (i)]);
        return;
    }

    if (numStarts == 0 && !anyVoiceSounding())
        return; // silence: the outputs stay exactly as the processor gave them

    std::fill (mixBuffer.begin(), mixBuffer.begin() + blockSize, 0.0f);
    int from = 0;
    for (int i = 0; i < numStarts; ++i)
    {
        const VoiceStart& start = voiceStarts[static_cast<size_t> (i)];
        mixVoices (from, start.position);
        from = start.position;
        startVoice (start);
    }
    mixVoices (from, blockSize);

    for (auto& track : voices)
        std::fill (std::begin (track.startOffset), std::end (track.startOffset), 0);

    const float gain = volume * mixHeadroom;
    for (int i = 0; i < blockSize; ++i)
    {
        const float out = std::tanh (gain * mixBuffer[static_cast<size_t> (i)]);
        ctx.left[i] += out;
        if (ctx.right != nullptr)
            ctx.right[i] += out;
    }
}

// The new note chokes the previous one, which releases from this sample on, and starts on the
// track's other voice.
void SequencerEngine::startVoice (const VoiceStart& start)
{
    const SoundDef& def = getSoundDef (start.sound);
    TrackVoices& tv = voices[start.track];

    const int previous = tv.activeVoice;
    const int renderedAhead = voiceChunkSize - tv.chunkMixed[previous];
    if (tv.voice[previous].active || renderedAhead > 0)
        tv.voice[previous].releaseRendered (tv.chunk[previous] + tv.chunkMixed[previous], renderedAhead);

    const int v = 1 - previous;
    tv.activeVoice = v;
    applySoundMacros (def, def.macros[0].value, def.macros[1].value, def.macros[2].value, tv.params[v]);
    tv.noteFrequency[v] = start.noteFrequency;
    tv.gateSeconds[v] = start.gateSeconds;
    tv.startOffset[v] = start.position;
    tv.chunkMixed[v] = voiceChunkSize; // what the voice had rendered ahead is cut off here
    tv.voice[v].trigger (def, start.velocityGain, voiceSeedCounter++);
}

bool SequencerEngine::anyVoiceSounding() const
{
    for (const auto& track : voices)
        for (int v = 0; v < TrackVoices::count; ++v)
            if (track.voice[v].active || track.chunkMixed[v] < voiceChunkSize)
                return true;
    return false;
}

// Mixes samples [from, to) of every voice, in a fixed order so that the sums are the same
// whatever the block size.
void SequencerEngine::mixVoices (int from, int to)
{
    for (auto& track : voices)
        for (int v = 0; v < TrackVoices::count; ++v)
            mixVoice (track, v, from, to);
}

// Samples [from, to) of one voice, taken from its current chunk. A new chunk is one parameter
// update and a render of voiceChunkSize samples; a voice that has ended renders none. Every
// sample goes through the chunk, even where the range holds a whole one, so that the mix adds
// the same rounded values whatever the block size.
void SequencerEngine::mixVoice (TrackVoices& track, int index, int from, int to)
{
    Voice& voice = track.voice[index];
    int32_t& mixed = track.chunkMixed[index];
    float* chunk = track.chunk[index];
    if (!voice.active && mixed == voiceChunkSize)
        return;

    float* mix = mixBuffer.data();
    for (int s = std::max (from, track.startOffset[index]); s < to;)
    {
        if (mixed == voiceChunkSize)
        {
            if (!voice.active)
                break;
            voice.updateParameters (track.params[index], track.noteFrequency[index], 1.0f, 0.0f,
                                    track.gateSeconds[index]);
            std::fill (chunk, chunk + voiceChunkSize, 0.0f);
            voice.render (chunk, voiceChunkSize);
            mixed = 0;
        }
        const int n = std::min (voiceChunkSize - mixed, to - s);
        for (int i = 0; i < n; ++i)
            mix[s + i] += chunk[mixed + i];
        mixed += n;
        s += n;
    }
}
