#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours every editor component paints with: one set for the whole process, shared by all
// open editors. Message thread only. It holds the light look from program start; afterwards only
// setPalette changes it.
namespace Palette
{
inline bool dark = false;
inline juce::Colour accent{ 0xffff6a1a };     // logo bar, lit controls, lit steps, scale keys
inline juce::Colour amber{ 0xffffb020 };      // KEY tracks, solo, activity flash
inline juce::Colour background{ 0xffe6e8ec }; // window and surface
inline juce::Colour panel{ 0xfff6f7f8 };      // track rows, lane view
inline juce::Colour face{ 0xffffffff };       // control faces
inline juce::Colour cell{ 0xfff7f8f9 };       // table and step cells
inline juce::Colour shade{ 0xffd3d7dd };      // alternate cells, unselected boxes
inline juce::Colour inactive{ 0xffdee1e5 };   // step cells beyond a track's length
inline juce::Colour text{ 0xff17191c };       // main text
inline juce::Colour dimText{ 0xff555b66 };    // labels, section titles, help line
inline juce::Colour valueText{ 0xffc24508 };  // values and the track title
inline juce::Colour red{ 0xffd93a40 };        // record and mute when on
} // namespace Palette

// Sets Palette::dark and the twelve colours to the chosen look. Repaints nothing.
void setPalette (bool dark);

// The per-user application data folder that holds the settings folders: JUCE's
// userApplicationDataDirectory unless setApplicationDataFolder gave another (a test program's
// private folder; on Windows the system's folder follows no environment variable). Main thread.
juce::File applicationDataFolder();
void setApplicationDataFolder (const juce::File& folder); // an empty File: the system's folder again

// A file in the per-user settings folder: <application data>/Marrowind/name, or the file of the
// older folder <application data>/Kilner Audio/legacyName while only that one exists. Creates
// no folder.
juce::File getSettingsFile (const juce::String& name, const juce::String& legacyName);

// "Look.txt" in the settings folder: holds "dark" or "light".
juce::File getLookFile();

// Sharp names with middle C (60) as "C3"; empty outside 0..127.
juce::String midiNoteName (int note);

// The one way the editor makes a font: the default typeface at this height, with juce::Font's
// style flags (0 plain, 1 bold).
juce::Font uiFont (float height, int styleFlags);

// Width of text drawn on one line in this font, in the font's units.
float textWidth (const juce::Font& font, const juce::String& text);
