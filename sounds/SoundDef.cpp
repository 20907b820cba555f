/*
 * Builds sound definitions in layers and turns one into the parameters of a note. makeSoundDef
 * lays down the kind's defaults and then the sound's own overrides, and getSoundDef hands out
 * references into a table built once. applySoundMacros works on a copy in the caller's array, so
 * the shared definition stays as built. Parameter indices outside the array are skipped, and sound
 * indices are clamped.
 */
#include "sounds/SoundDef.h"

#include "sounds/SoundTable.h"

#include <algorithm>
#include <cassert>

namespace
{
bool isParamIndex (int32_t index)
{
    return index >= 0 && index < soundParamCount;
}

int clampSoundIndex (int index)
{
    return std::clamp (index, 0, soundCount - 1);
}

void applyOverrides (SoundDef& def, std::initializer_list<ParamOverride> overrides)
{
    for (const auto& o : overrides)
    {
        // With NDEBUG the assert vanishes, and the test after it still keeps the write inside
        // params.
        assert (isParamIndex (o.index));
        if (isParamIndex (o.index))
            def.params[o.index] = o.value;
    }
}

// With a depth of 1000 and a position of 0.75, a unipolar macro adds 750 and a bipolar one 250; at
// 0.25 the bipolar one takes 250 away. Offsets accumulate in p, and the sum is not limited here.
void applyMacro (const SoundMacro& m, float position, float (&p)[soundParamCount])
{
    const float offset = m.unipolar ? position : position - 0.5f;
    if (isParamIndex (m.param1))
        p[m.param1] += offset * m.depth1;
    if (isParamIndex (m.param2))
        p[m.param2] += offset * m.depth2;
}
} // namespace

// Indices the kind does not list keep what def.params already holds, which is 0 in a fresh
// SoundDef.
void applyKindDefaults (SoundDef& def)
{
    switch (def.kind)
    {
    // renderAnalog reads these kinds through the same indices, so they share one list. Index 23 is
    // the number of clap hits, where 1 means a single hit without repeats.
    case VoiceKind::analog:
    case VoiceKind::hybrid:
    case VoiceKind::virtualAnalog:
        applyOverrides (def, { { 1, 1 },
                               { 5, 0.5f },
                               { 9, 6000 },
                               { 12, 5000 },
                               { 13, 0.2f },
                               { 16, 1 },
                               { 19, 0.05f },
                               { 21, 0.4f },
                               { 22, 0.2f },
                               { 23, 1 },
                               { 24, 0.01f } });
        break;
    case VoiceKind::wavetable:
        applyOverrides (def, { { 3, 0.1f }, { 5, 0.05f }, { 6, 0.4f }, { 9, 0.1f }, { 10, 4000 } });
        break;
    case VoiceKind::fm:
        applyOverrides (def, { { 1, 1 },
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
                               { 18, 5000 } });
        break;
    case VoiceKind::modal:
        applyOverrides (def, { { 1, 0.4f },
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
                               { 15, 0.5f } });
        break;
    case VoiceKind::sampler:
        applyOverrides (def, { { 2, 1 }, { 5, 4 }, { 6, 2 }, { 7, 0.5f }, { 10, 0.05f }, { 12, 4 } });
        break;
    case VoiceKind::audioInput:
        applyOverrides (def, { { 1, 0.2f }, { 2, 1 } });
        break;
    }
}

SoundDef makeSoundDef (const char* name, VoiceKind kind, SoundCategory category, float baseFrequency,
                       std::initializer_list<ParamOverride> overrides, const SoundMacro& macro1,
                       const SoundMacro& macro2, const SoundMacro& macro3)
{
    SoundDef def;
    def.name = name;
    def.kind = kind;
    def.category = category;
    def.baseFrequency = baseFrequency;
    // Needs def.kind set above, and has to precede the overrides, which it could otherwise
    // overwrite.
    applyKindDefaults (def);
    applyOverrides (def, overrides);
    def.macros[0] = macro1;
    def.macros[1] = macro2;
    def.macros[2] = macro3;
    return def;
}

const SoundDef& getSoundDef (int index)
{
    // Built on first use under the language's thread-safe static initialisation: concurrent
    // first callers wait for the one build, and a build that throws leaves the table unbuilt
    // so the next call tries again. Afterwards this is one guard load, a clamp and an index.
    static const SoundTable table = buildSoundTable();
    // Clamping comes before the cast because a negative index would turn into a huge size_t; -1
    // gives entry 0 and 50 gives entry 49.
    return table[static_cast<size_t> (clampSoundIndex (index))];
}

void applySoundMacros (const SoundDef& def, float value1, float value2, float value3,
                       float (&out)[soundParamCount])
{
    std::copy (std::begin (def.params), std::end (def.params), std::begin (out));
    // The positions come from the caller; the value stored in each macro is not read here.
    applyMacro (def.macros[0], value1, out);
    applyMacro (def.macros[1], value2, out);
    applyMacro (def.macros[2], value3, out);
}

float getSoundLoudness (int index)
{
    return soundLoudness[clampSoundIndex (index)];
}
