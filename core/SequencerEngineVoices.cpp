// SequencerEngine: starting, rendering and mixing the built-in voices.

#include "core/SequencerEngine.h"

#include "sounds/SoundTable.h"

#include <algorithm>
#include <cmath>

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

// Audio thread, with sessionLock held.
void SequencerEngine::startVoice (int track, int note, int velocity, double lengthSamples, int pos)
{
    const Track& trackData = session->current.tracks[track];
    const int sound = std::min<int> (trackData.sound, soundCount - 1);
    const SoundDef& def = getSoundDef (sound);

    // The new note chokes the previous one: that one releases while the other voice starts.
    TrackVoices& tv = voices[track];
    if (tv.voice[tv.activeVoice].active)
        tv.voice[tv.activeVoice].releasing = true;
    tv.activeVoice = 1 - tv.activeVoice;
    const int v = tv.activeVoice;

    applySoundMacros (def, def.macros[0].value, def.macros[1].value, def.macros[2].value, tv.params[v]);
    const int referenceNote = trackData.key != 0 ? keyTrackReferenceNote : trackData.note;
    tv.noteFrequency[v] = def.baseFrequency * std::exp2 (static_cast<float> (note - referenceNote) / 12.0f);
    tv.gateSeconds[v] =
        isGatedCategory (def.category)
            ? juce::jlimit (minGateSeconds, maxGateSeconds, static_cast<float> (lengthSamples / sampleRate))
            : 0.0f;
    tv.startOffset[v] = pos;

    const float velocityGain = static_cast<float> (velocity) / 127.0f * getSoundLoudness (sound);
    tv.voice[v].trigger (def, velocityGain, voiceSeedCounter++);
}

// Audio thread, after sessionLock is released.
void SequencerEngine::renderVoices (const PlayContext& ctx, float volume)
{
    // Without an output, or with a block the mix buffer cannot hold, voices keep their state.
    if (ctx.left == nullptr || blockSize > static_cast<int> (mixBuffer.size()))
        return;

    float* mix = mixBuffer.data();
    std::fill (mix, mix + blockSize, 0.0f);

    bool anyActive = false;
    for (auto& track : voices)
    {
        for (int v = 0; v < TrackVoices::count; ++v)
        {
            if (track.voice[v].active)
            {
                anyActive = true;
                renderVoice (track, v, mix);
            }
            track.startOffset[v] = 0;
        }
    }

    if (!anyActive)
        return; // silence: the outputs stay exactly as the processor gave them

    const float gain = volume * mixHeadroom;
    for (int i = 0; i < blockSize; ++i)
    {
        const float out = std::tanh (gain * mix[i]);
        ctx.left[i] += out;
        if (ctx.right != nullptr)
            ctx.right[i] += out;
    }
}

// Chunks of voiceChunkSize from the voice's start offset, each with a parameter update first.
// A voice that ends inside the block still gets its updates, but renders nothing more.
void SequencerEngine::renderVoice (TrackVoices& track, int index, float* mix)
{
    Voice& voice = track.voice[index];
    for (int s = juce::jlimit (0, blockSize, track.startOffset[index]); s < blockSize; s += voiceChunkSize)
    {
        voice.updateParameters (track.params[index], track.noteFrequency[index], 1.0f, 0.0f,
                                track.gateSeconds[index]);
        if (voice.active && voice.sound != nullptr)
            voice.render (mix + s, std::min (blockSize - s, voiceChunkSize));
    }
}
