/*
 * Checks the colour table, the MIDI note names, the font helpers and the choice of the look file
 * that an editor reads when it opens. The colours are statics shared by the whole process, so a
 * test that depends on a look sets one itself before it goes on. The settings tests write real
 * files below a fresh home folder, in the current or the older place, and then ask getLookFile
 * which one counts. LookFileTest takes the same path one step further: it opens a whole editor and
 * reads the resulting look from the palette.
 */
#include "EditorTestSupport.h"

#include "editor/Palette.h"
#include "editor/StepwrightEditor.h"

namespace
{
// The pointer refers to the static colour itself, so a row reads the live value after each switch
// and can stay const.
struct ColourRow
{
    const char* name;
    juce::Colour* colour;
    juce::uint32 light, dark;
};

// The light value comes first, then the dark one. Accent and amber are equal in both looks, so
// only the other ten rows can show that a switch took place.
const ColourRow colourRows[]{
    { "accent", &Palette::accent, 0xffff6a1a, 0xffff6a1a },
    { "amber", &Palette::amber, 0xffffb020, 0xffffb020 },
    { "background", &Palette::background, 0xffe6e8ec, 0xff15171a },
    { "panel", &Palette::panel, 0xfff6f7f8, 0xff1e2125 },
    { "face", &Palette::face, 0xffffffff, 0xff2c3037 },
    { "cell", &Palette::cell, 0xfff7f8f9, 0xff2a2e35 },
    { "shade", &Palette::shade, 0xffd3d7dd, 0xff383d46 },
    { "inactive", &Palette::inactive, 0xffdee1e5, 0xff1b1d21 },
    { "text", &Palette::text, 0xff17191c, 0xffeef0f3 },
    { "dimText", &Palette::dimText, 0xff555b66, 0xff8b919c },
    { "valueText", &Palette::valueText, 0xffc24508, 0xffff8f4d },
    { "red", &Palette::red, 0xffd93a40, 0xffe5484d },
};

TEST (PaletteTest, SetPaletteSwitchesAllTwelveColoursBetweenTheLooks)
{
    // Each look is entered from the other one as well, so a colour that only one direction sets
    // would keep its former value and fail here.
    for (const bool dark : { true, false, true, false })
    {
        setPalette (dark);
        EXPECT_EQ (Palette::dark, dark);
        for (const auto& row : colourRows)
            EXPECT_EQ (row.colour->getARGB(), dark ? row.dark : row.light)
                << row.name << (dark ? " dark" : " light");
    }
}

struct NoteNameCase
{
    int note;
    const char* name;
};

class MidiNoteNameTest : public ::testing::TestWithParam<NoteNameCase>
{
};

TEST_P (MidiNoteNameTest, NamesWithSharpsAndMiddleCAsC3)
{
    EXPECT_EQ (midiNoteName (GetParam().note), GetParam().name);
}

// The octave is note / 12 - 2 in whole numbers: 60 gives 3, and 127 = 10 * 12 + 7 gives the G of
// octave 8. Numbers outside 0 to 127 have an empty name.
INSTANTIATE_TEST_SUITE_P (Notes, MidiNoteNameTest,
                          ::testing::Values (NoteNameCase{ 60, "C3" }, NoteNameCase{ 61, "C#3" },
                                             NoteNameCase{ 36, "C1" }, NoteNameCase{ 0, "C-2" },
                                             NoteNameCase{ 127, "G8" }, NoteNameCase{ 128, "" },
                                             NoteNameCase{ -1, "" }, NoteNameCase{ 1000, "" }));

TEST (UiFontTest, MakesTheDefaultTypefaceAtTheHeightAndStyle)
{
    const auto bold = uiFont (11.5f, juce::Font::bold);
    EXPECT_FLOAT_EQ (bold.getHeight(), 11.5f);
    EXPECT_TRUE (bold.isBold());
    EXPECT_EQ (bold.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FALSE (uiFont (9.5f, juce::Font::plain).isBold());
}

TEST (UiFontTest, TextWidthGrowsWithTheTextAndTheFontAndIsZeroForNothing)
{
    const auto font = uiFont (20.0f, juce::Font::bold);
    EXPECT_EQ (textWidth (font, ""), 0.0f);
    const float one = textWidth (font, "CORVANE");
    EXPECT_GT (one, 0.0f);
    EXPECT_GT (textWidth (font, "CORVANE SEQUENCER"), one);
    // Half the height gives about half the width. The tolerance, 5 % of the full width, leaves
    // room for widths that do not scale exactly.
    EXPECT_NEAR (textWidth (uiFont (10.0f, juce::Font::bold), "CORVANE"), one / 2.0f, one * 0.05f);
}

//==============================================================================================
// The settings folder is <application data>/Marrowind; HOME is a fresh folder for every test.
class SettingsFileTest : public ::testing::Test
{
protected:
    // Runs before the test body, so an editor opened there already searches the fresh home.
    SettingsFileTest() { appData = editortest::useFreshHome().getChildFile (".config"); }

    juce::File current() const { return appData.getChildFile ("Marrowind/Look.txt"); }
    juce::File legacy() const { return appData.getChildFile ("Kilner Audio/Look.txt"); }

    // A failed ASSERT leaves only this helper, and the calling test goes on after it.
    static void write (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    juce::File appData;
};

TEST_F (SettingsFileTest, TheApplicationDataFolderIsUnderTheTestHome)
{
    EXPECT_EQ (applicationDataFolder(), appData);
#if JUCE_LINUX
    // What the plug-in host tests rely on, which cannot set the folder inside the loaded module.
    EXPECT_EQ (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory), appData);
#endif
}

TEST_F (SettingsFileTest, WithoutAFolderOfItsOwnTheSystemsFolderIsUsed)
{
    // An empty File takes the override away. It is kept outside the fixture, which is why the test
    // sets it again at its end.
    setApplicationDataFolder ({});
    const auto system = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_EQ (applicationDataFolder(), system);
    EXPECT_EQ (getLookFile(), system.getChildFile ("Marrowind/Look.txt"));
    setApplicationDataFolder (appData);
}

TEST_F (SettingsFileTest, NeitherFileExists_TheMakersFolderIsReturnedAndNothingIsCreated)
{
    EXPECT_EQ (getLookFile(), current());
    // Looking up the path must not leave an empty settings folder behind.
    EXPECT_FALSE (current().getParentDirectory().exists());
}

TEST_F (SettingsFileTest, OnlyTheOlderFolderHasIt_TheOlderFileIsUsed)
{
    write (legacy(), "dark");
    EXPECT_EQ (getLookFile(), legacy());
    // The older folder holds Look.txt but no Other.txt, so the search falls back to the current
    // place.
    EXPECT_EQ (getSettingsFile ("Look.txt", "Other.txt"), current()) << "the legacy name is looked up itself";
}

TEST_F (SettingsFileTest, BothFoldersHaveIt_TheMakersFolderWins)
{
    write (legacy(), "dark");
    write (current(), "light");
    EXPECT_EQ (getLookFile(), current());
}

TEST_F (SettingsFileTest, AFolderNamedLikeTheFileInTheOlderPlaceDoesNotCount)
{
    // This makes a folder called Look.txt. A lookup that asked only whether the path exists would
    // take it for the file.
    ASSERT_TRUE (legacy().createDirectory());
    EXPECT_EQ (getLookFile(), current());
}

TEST_F (SettingsFileTest, AFolderNamedLikeTheFileInTheMakersPlaceDoesNotHideTheOlderFile)
{
    write (legacy(), "dark");
    ASSERT_TRUE (current().createDirectory());
    EXPECT_EQ (getLookFile(), legacy());
}

//==============================================================================================
struct LookFileCase
{
    const char* name;
    const char* content; // nullptr: no file
    // Has no effect when content is nullptr, since nothing is written then.
    bool inOlderFolder;
    bool dark;
};

// The fixture is already a googletest Test, so the parameter comes in through WithParamInterface.
// TestWithParam would add a second Test base.
class LookFileTest : public SettingsFileTest, public ::testing::WithParamInterface<LookFileCase>
{
};

TEST_P (LookFileTest, TheEditorReadsTheTrimmedWordDarkExactly)
{
    const auto c = GetParam();
    if (c.content != nullptr)
        write (c.inOlderFolder ? legacy() : current(), c.content);
    setPalette (!c.dark); // the editor must set the look either way

    // Declared before the editor, so that it is destroyed after the editor that refers to it.
    StepwrightProcessor processor;
    StepwrightEditor editor (processor);
    EXPECT_EQ (Palette::dark, c.dark);
    EXPECT_EQ (Palette::background.getARGB(), c.dark ? 0xff15171au : 0xffe6e8ecu);
}

// Blanks and line ends around the word are dropped, while its case and any further words count.
// The last argument turns the name field into the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Contents, LookFileTest,
                          ::testing::Values (LookFileCase{ "dark", "dark", false, true },
                                             LookFileCase{ "dark_line_end", "dark\n", false, true },
                                             LookFileCase{ "dark_crlf", "dark\r\n", false, true },
                                             LookFileCase{ "dark_in_blanks", "  \tdark  ", false, true },
                                             LookFileCase{ "light", "light", false, false },
                                             LookFileCase{ "capital", "Dark", false, false },
                                             LookFileCase{ "capitals", "DARK", false, false },
                                             LookFileCase{ "more_words", "dark mode", false, false },
                                             LookFileCase{ "empty", "", false, false },
                                             LookFileCase{ "missing", nullptr, false, false },
                                             LookFileCase{ "older_folder_only", "dark", true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SettingsFileTest, ALookFileThatIsAFolderGivesTheLightLook)
{
    ASSERT_TRUE (current().createDirectory());
    // Starts from the dark look, so the light one cannot be a leftover.
    setPalette (true);
    StepwrightProcessor processor;
    StepwrightEditor editor (processor);
    EXPECT_FALSE (Palette::dark);
}
} // namespace
