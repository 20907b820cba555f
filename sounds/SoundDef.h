#pragma once

#include <cstdint>
#include <initializer_list>

// Built-in sound definitions: plain records that say which renderer plays a sound and with
// which synthesis parameters. The definitions live in one process-wide table (see getSoundDef)
// and are never modified once built.

constexpr int soundParamCount = 32;
constexpr int soundMacroCount = 3;
constexpr int soundCount = 50;

// Selects the renderer and the per-kind parameter defaults. sampler and audioInput never sound.
enum class VoiceKind : int32_t
{
    analog = 0,
    hybrid = 1,
    virtualAnalog = 2,
    wavetable = 3,
    fm = 4,
    modal = 5,
    sampler = 6,
    audioInput = 7
};

// The role a sound plays in a pattern: picks default sounds, and whether notes are gated.
enum class SoundCategory : int32_t
{
    kick = 0,
    snare = 1,
    hat = 2,
    cymbal = 3,
    tom = 4,
    clap = 5,
    perc = 6,
    bass = 7,
    synth = 8,
    sampler = 9,
    input = 10
};

// A knob of a sound that offsets up to two parameters. Its position is stored with the
// definition and never changes at run time.
struct SoundMacro
{
    const char* label = "-"; // upper case; "-" marks an empty slot
    int32_t param1 = -1;     // index into SoundDef::params, -1 for none
    float depth1 = 0.0f;     // added to param1 per unit of offset
    int32_t param2 = -1;
    float depth2 = 0.0f;
    bool unipolar = false; // offset is the position itself, else the position minus 0.5
    float value = 0.5f;    // knob position, 0 to 1
};

// A bipolar macro at its centre position (it adds nothing until moved).
constexpr SoundMacro bipolarMacro (const char* label, int32_t param1, float depth1, int32_t param2 = -1,
                                   float depth2 = 0.0f)
{
    SoundMacro m;
    m.label = label;
    m.param1 = param1;
    m.depth1 = depth1;
    m.param2 = param2;
    m.depth2 = depth2;
    return m;
}

// A unipolar macro with one target, standing at the given position.
constexpr SoundMacro unipolarMacro (const char* label, int32_t param1, float depth1, float value)
{
    SoundMacro m;
    m.label = label;
    m.param1 = param1;
    m.depth1 = depth1;
    m.unipolar = true;
    m.value = value;
    return m;
}

struct SoundDef
{
    const char* name = ""; // static text
    VoiceKind kind = VoiceKind::analog;
    SoundCategory category = SoundCategory::perc;
    float baseFrequency = 100.0f;         // Hz at the reference note; renderers keytrack against it
    float params[soundParamCount]{};      // meaning by index depends on the kind
    SoundMacro macros[soundMacroCount]{}; // applied in slot order at every note-on
};

// One entry of a definition's parameter list: params[index] = value.
struct ParamOverride
{
    int32_t index;
    float value;
};

// Writes the defaults of def.kind into def.params at the indices the kind defines.
void applyKindDefaults (SoundDef& def);

// A definition from its kind's defaults, then the overrides in list order.
SoundDef makeSoundDef (const char* name, VoiceKind kind, SoundCategory category, float baseFrequency,
                       std::initializer_list<ParamOverride> overrides, const SoundMacro& macro1,
                       const SoundMacro& macro2, const SoundMacro& macro3);

// The built-in sound at index, clamped to 0..soundCount-1. The first call builds the table;
// after that it is lock-free and allocation-free, safe on the audio thread.
const SoundDef& getSoundDef (int index);

// The parameters of one note: def.params with each macro's offset at the given knob positions
// applied to its targets. Writes only into out; realtime-safe.
void applySoundMacros (const SoundDef& def, float value1, float value2, float value3,
                       float (&out)[soundParamCount]);

// Per-sound factor on a note's velocity gain, by sound index.
inline constexpr float soundLoudness[soundCount] = {
    0.847f, 1.101f, 0.841f, 0.622f, 0.6f,   1.161f, 0.911f, 0.67f,  0.727f, 0.529f, //  0- 9
    0.283f, 0.59f,  0.837f, 0.693f, 0.646f, 0.337f, 0.549f, 0.85f,  0.573f, 0.619f, // 10-19
    0.409f, 0.534f, 0.599f, 1.114f, 0.537f, 0.504f, 0.403f, 0.432f, 0.76f,  0.822f, // 20-29
    0.703f, 0.329f, 0.605f, 0.373f, 0.34f,  0.337f, 0.6f,   0.346f, 0.135f, 0.326f, // 30-39
    0.158f, 0.119f, 0.125f, 0.685f, 1.302f, 0.184f, 1.0f,   1.0f,   1.0f,   1.0f,   // 40-49
};

// soundLoudness at index, clamped to 0..soundCount-1.
float getSoundLoudness (int index);
