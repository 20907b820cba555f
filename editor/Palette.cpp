#include "editor/Palette.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
struct Look
{
    juce::uint32 background, panel, face, cell, shade, inactive, text, dimText, valueText, red;
};

constexpr Look lightLook{ 0xffe6e8ec, 0xfff6f7f8, 0xffffffff, 0xfff7f8f9, 0xffd3d7dd,
                          0xffdee1e5, 0xff17191c, 0xff555b66, 0xffc24508, 0xffd93a40 };
constexpr Look darkLook{ 0xff15171a, 0xff1e2125, 0xff2c3037, 0xff2a2e35, 0xff383d46,
                         0xff1b1d21, 0xffeef0f3, 0xff8b919c, 0xffff8f4d, 0xffe5484d };
constexpr juce::uint32 accentColour = 0xffff6a1a, amberColour = 0xffffb020; // the same in both looks

constexpr int middleCOctave = 3; // note 60 is "C3"
} // namespace

void setPalette (bool dark)
{
    const auto& look = dark ? darkLook : lightLook;
    Palette::dark = dark;
    Palette::accent = juce::Colour (accentColour);
    Palette::amber = juce::Colour (amberColour);
    Palette::background = juce::Colour (look.background);
    Palette::panel = juce::Colour (look.panel);
    Palette::face = juce::Colour (look.face);
    Palette::cell = juce::Colour (look.cell);
    Palette::shade = juce::Colour (look.shade);
    Palette::inactive = juce::Colour (look.inactive);
    Palette::text = juce::Colour (look.text);
    Palette::dimText = juce::Colour (look.dimText);
    Palette::valueText = juce::Colour (look.valueText);
    Palette::red = juce::Colour (look.red);
}

namespace
{
juce::File& applicationDataFolderOverride()
{
    static juce::File folder;
    return folder;
}
} // namespace

juce::File applicationDataFolder()
{
    const auto& folder = applicationDataFolderOverride();
    return folder != juce::File() ? folder
                                  : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

void setApplicationDataFolder (const juce::File& folder)
{
    applicationDataFolderOverride() = folder;
}

juce::File getSettingsFile (const juce::String& name, const juce::String& legacyName)
{
    const auto base = applicationDataFolder();
    const auto current = base.getChildFile ("Marrowind").getChildFile (name);
    const auto legacy = base.getChildFile ("Kilner Audio").getChildFile (legacyName);
    return legacy.existsAsFile() && !current.existsAsFile() ? legacy : current;
}

juce::File getLookFile()
{
    return getSettingsFile ("Look.txt", "Look.txt");
}

juce::String midiNoteName (int note)
{
    if (note < 0 || note > 127)
        return {};
    return juce::MidiMessage::getMidiNoteName (note, true, true, middleCOctave);
}

// JUCE 7 has no juce::FontOptions. JUCE 8's juce::Font (juce::FontOptions ({}, height, styleFlags)),
// the default typeface, is in JUCE 7 the font of the default sans-serif name, which this
// constructor gives (an empty name would ask the system for a family called "").
juce::Font uiFont (float height, int styleFlags)
{
    return juce::Font (height, styleFlags);
}

// JUCE 7 has no static juce::GlyphArrangement::getStringWidth: the same measurement, laid out
// through a GlyphArrangement of one line.
float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
