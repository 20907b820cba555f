#include "EditorTestSupport.h"

#include "core/Parameters.h"
#include "editor/Actions.h"
#include "editor/TrackList.h"

#include <cstdlib>
#include <cstring>

// The track list through a real processor and Root: synthetic mouse events on the real
// component, the Session and the snapshot read back, paints read back pixel by pixel.

namespace
{
using editortest::mouseEvent;
using editortest::paintImage;
using editortest::pixelAt;
using stwui::TrackColumn;

class TrackListTest : public editortest::EditorFixture
{
protected:
    // A test that needs a display asks for it before the Root touches the desktop.
    explicit TrackListTest (bool withDisplay = false)
    {
        hasDisplay = withDisplay && editortest::startPrivateDisplay();
        makeRoot();
    }

    stwui::TrackList& list() { return root->trackList; }
    Track& sessionTrack (int row) { return processor->session->current.tracks[row]; }
    Track& shownTrack (int row) { return root->view.snapshot.tracks[row]; }

    // The centre of a column's cell in a row, in list coordinates.
    static juce::Point<float> cellCentre (int column, int row)
    {
        const auto left = stwui::trackColumnBounds[(size_t)column];
        const auto right = stwui::trackColumnBounds[(size_t)column + 1];
        return { (float)(left + right) / 2.0f, (float)(30 * row + 15) };
    }

    void press (juce::Point<float> at) { list().mouseDown (mouseEvent (list(), at)); }
    void press (int column, int row) { press (cellCentre (column, row)); }

    // A press on the cell, then one drag event dy pixels below it (negative: above).
    void drag (int column, int row, float dy)
    {
        const auto from = cellCentre (column, row);
        list().mouseDown (mouseEvent (list(), from));
        list().mouseDrag (mouseEvent (list(), from.translated (0.0f, dy), from));
    }

    bool hasDisplay = false;

    // A point well inside a cell, clear of its centred text and its rounded corners.
    static juce::Point<float> cellFillPoint (int column, int row)
    {
        return { (float)stwui::trackColumnBounds[(size_t)column] + 3.5f, (float)(30 * row + 15) };
    }
};

TEST_F (TrackListTest, CellAtFindsTheColumnsAndLeavesTheLinesBetweenRowsFree)
{
    struct Case
    {
        int x, y;
        bool hit;
        int row, column;
    };
    const Case cases[] = {
        { 0, 1, true, 0, stwui::trackColumn },
        { 35, 28, true, 0, stwui::trackColumn },
        { 36, 15, true, 0, stwui::noteColumn },
        { 84, 15, true, 0, stwui::channelColumn },
        { 143, 45, true, 1, stwui::lengthColumn },
        { 144, 45, true, 1, stwui::speedColumn },
        { 192, 75, true, 2, stwui::directionColumn },
        { 222, 75, true, 2, stwui::keyColumn },
        { 258, 465, true, 15, stwui::muteColumn },
        { 309, 478, true, 15, stwui::soloColumn },
        { 50, 0, false, 0, 0 },    // top line of row 0
        { 50, 29, false, 0, 0 },   // bottom line of row 0
        { 50, 30, false, 0, 0 },   // top line of row 1
        { 50, 479, false, 0, 0 },  // bottom line of row 15
        { 310, 15, false, 0, 0 },  // right of the last column
        { 315, 200, false, 0, 0 }, //
        { 50, 480, false, 0, 0 },  // below the last row
        { 50, -5, false, 0, 0 },   // above the list: row 0 by truncation, but outside its cells
        { -1, 15, false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        int row = -7, column = -7;
        const bool hit = list().cellAt (mouseEvent (list(), { (float)c.x, (float)c.y }), row, column);
        EXPECT_EQ (hit, c.hit) << c.x << ", " << c.y;
        if (c.hit && hit)
        {
            EXPECT_EQ (row, c.row) << c.x << ", " << c.y;
            EXPECT_EQ (column, c.column) << c.x << ", " << c.y;
        }
    }
}

TEST_F (TrackListTest, APressOffTheCellsSelectsNothingAndDoesNotRepaint)
{
    processor->engine.selectedTrack.store (6);
    editortest::RepaintCounter repaints (list());
    repaints.reset();
    const juce::Point<float> misses[] = { { 50, 29 }, { 50, 30 },  { 100, 89 }, { 100, 90 },
                                          { 50, 0 },  { 311, 45 }, { 319, 200 } };
    for (const auto at : misses)
    {
        press (at);
        EXPECT_EQ (processor->engine.selectedTrack.load(), 6) << at.toString();
        EXPECT_EQ (list().pressedColumn, -1) << at.toString();
    }
    EXPECT_EQ (repaints.count(), 0);

    // A miss also ends the drag of the press before it.
    drag (stwui::noteColumn, 2, -40.0f);
    const auto note = shownTrack (2).note;
    press ({ 50, 60 });
    list().mouseDrag (mouseEvent (list(), { 50, 0 }, { 50, 60 }));
    EXPECT_EQ (shownTrack (2).note, note);
    EXPECT_EQ (sessionTrack (2).note, note);

    press (stwui::keyColumn, 4);
    EXPECT_EQ (processor->engine.selectedTrack.load(), 4);
    EXPECT_GT (repaints.count(), 0);
}

TEST_F (TrackListTest, DragsChangeNoteChannelAndLengthByWholePixelStepsWithinTheirRanges)
{
    struct Case
    {
        int column;
        uint8_t start;
        float dy;
        int expected;
    };
    const Case cases[] = {
        { stwui::noteColumn, 60, -3.0f, 60 },     { stwui::noteColumn, 60, -4.0f, 61 },
        { stwui::noteColumn, 60, 9.0f, 58 },      { stwui::noteColumn, 60, 3.0f, 60 },
        { stwui::noteColumn, 125, -40.0f, 127 },  { stwui::noteColumn, 2, 40.0f, 0 },
        { stwui::channelColumn, 3, -7.0f, 3 },    { stwui::channelColumn, 3, -8.0f, 4 },
        { stwui::channelColumn, 16, -80.0f, 16 }, { stwui::channelColumn, 2, 80.0f, 1 },
        { stwui::lengthColumn, 16, -4.0f, 17 },   { stwui::lengthColumn, 3, 40.0f, 1 },
        { stwui::lengthColumn, 60, -400.0f, 64 },
    };
    const int row = 5;
    for (const auto& c : cases)
    {
        auto set = [&c] (Track& t)
        {
            if (c.column == stwui::noteColumn)
                t.note = c.start;
            else if (c.column == stwui::channelColumn)
                t.channel = c.start;
            else
                t.length = c.start;
        };
        set (sessionTrack (row));
        tick();

        drag (c.column, row, c.dy);
        const auto field = [&c] (const Track& t) {
            return c.column == stwui::noteColumn      ? t.note
                   : c.column == stwui::channelColumn ? t.channel
                                                      : t.length;
        };
        EXPECT_EQ (field (sessionTrack (row)), c.expected)
            << c.column << " from " << (int)c.start << " by " << c.dy;
        EXPECT_EQ (field (shownTrack (row)), c.expected)
            << c.column << " from " << (int)c.start << " by " << c.dy;
        EXPECT_EQ (processor->engine.selectedTrack.load(), row);
    }
}

TEST_F (TrackListTest, DragsOnTheOtherColumnsWriteNothing)
{
    const auto before = processor->getPatternSnapshot();
    for (const int column : { stwui::trackColumn, stwui::speedColumn, stwui::directionColumn,
                              stwui::keyColumn, stwui::muteColumn, stwui::soloColumn })
    {
        const auto from = cellCentre (column, 7);
        list().pressedRow = 7;
        list().pressedColumn = column; // as a press there leaves it, without the press's own edit
        list().dragStartValue = 3;
        list().mouseDrag (mouseEvent (list(), from.translated (0.0f, -40.0f), from));
    }
    const auto after = processor->getPatternSnapshot();
    EXPECT_EQ (std::memcmp (&before, &after, sizeof (Pattern)), 0);
}

TEST_F (TrackListTest, DirectionStepsRoundAndSaysSoInTheStatusLine)
{
    sessionTrack (2).direction = 3; // Random
    tick();

    press (stwui::directionColumn, 2);
    EXPECT_EQ (sessionTrack (2).direction, 0);
    EXPECT_EQ (shownTrack (2).direction, 0);
    EXPECT_EQ (root->view.status, "Track 3: Forward");

    press (stwui::directionColumn, 2);
    EXPECT_EQ (sessionTrack (2).direction, 1);
    EXPECT_EQ (root->view.status, "Track 3: Reverse");

    // The snapshot steps on from its own value: a stale snapshot is not overwritten by the Session's.
    shownTrack (2).direction = 2;
    press (stwui::directionColumn, 2);
    EXPECT_EQ (sessionTrack (2).direction, 2);
    EXPECT_EQ (shownTrack (2).direction, 3);
    EXPECT_EQ (root->view.status, "Track 3: Random");
}

TEST_F (TrackListTest, KeyTogglesInTheSessionAndTheSnapshot)
{
    ASSERT_EQ (sessionTrack (0).key, 0);
    press (stwui::keyColumn, 0);
    EXPECT_EQ (sessionTrack (0).key, 1);
    EXPECT_EQ (shownTrack (0).key, 1);
    press (stwui::keyColumn, 0);
    EXPECT_EQ (sessionTrack (0).key, 0);
    EXPECT_EQ (shownTrack (0).key, 0);
}

TEST_F (TrackListTest, MuteFlipsTheTracksParameterAndAHalfCountsAsOff)
{
    struct Case
    {
        float before, after;
    };
    const Case cases[] = { { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 0.5f, 1.0f } };
    for (const auto& c : cases)
    {
        const int row = 9;
        const auto id = ParameterIds::muteId (row + 1);
        processor->setParameterValue (id, c.before > 0.5f ? 1.0f : 0.0f);
        // A plain value of exactly 0.5, which the switch itself never holds.
        processor->parameters.getRawParameterValue (id)->store (c.before);
        press (stwui::muteColumn, row);
        EXPECT_EQ (processor->getParameterValue (id), c.after) << c.before;
    }
    // Only that track's mute moved.
    for (int n = 1; n <= trackCount; ++n)
    {
        if (n != 10)
        {
            EXPECT_EQ (processor->getParameterValue (ParameterIds::muteId (n)), 0.0f) << n;
        }
    }
}

TEST_F (TrackListTest, SoloFlipsOneBitOfTheMask)
{
    press (stwui::soloColumn, 0);
    press (stwui::soloColumn, 2);
    EXPECT_EQ (processor->soloMask.load(), 5);
    press (stwui::soloColumn, 2);
    EXPECT_EQ (processor->soloMask.load(), 1);
    press (stwui::soloColumn, 0);
    EXPECT_EQ (processor->soloMask.load(), 0);
}

TEST_F (TrackListTest, ANumberCellPressSelectsTheTrackAndTheEngineAuditionsItInItsNextBlock)
{
    ASSERT_EQ (processor->engine.selectedTrack.load(), 0);
    sessionTrack (4).note = 71;
    sessionTrack (4).channel = 5;
    tick();

    press (stwui::trackColumn, 4);
    EXPECT_EQ (processor->engine.selectedTrack.load(), 4);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    processor->processBlock (audio, midi); // stopped: only the audition plays
    int noteOns = 0;
    for (const auto event : midi)
    {
        const auto message = event.getMessage();
        if (message.isNoteOn())
        {
            ++noteOns;
            EXPECT_EQ (message.getNoteNumber(), 71);
            EXPECT_EQ (message.getChannel(), 5);
            EXPECT_EQ (event.samplePosition, 0);
        }
    }
    EXPECT_EQ (noteOns, 1);

    // The whole editor follows the selection on the next tick.
    tick();
    EXPECT_EQ (root->lastSelectedTrack, 4);
}

TEST_F (TrackListTest, CellsPaintTheTrackSettings)
{
    processor->engine.selectedTrack.store (1);
    sessionTrack (3).key = 1;
    processor->setParameterValue (ParameterIds::muteId (4), 1.0f);
    processor->soloMask.store (1 << 3);
    tick();

    const auto image = paintImage (list());
    struct Case
    {
        int column, row;
        juce::Colour fill;
    };
    const Case cases[] = {
        { stwui::keyColumn, 3, Palette::amber },    { stwui::keyColumn, 2, Palette::cell },
        { stwui::muteColumn, 3, Palette::red },     { stwui::muteColumn, 2, Palette::cell },
        { stwui::soloColumn, 3, Palette::amber },   { stwui::soloColumn, 2, Palette::cell },
        { stwui::noteColumn, 3, Palette::cell },    { stwui::lengthColumn, 3, Palette::cell },
        { stwui::trackColumn, 1, Palette::accent }, // the selected row's number
        { stwui::trackColumn, 3, Palette::shade },
    };
    for (const auto& c : cases)
    {
        const auto at = cellFillPoint (c.column, c.row);
        EXPECT_EQ (pixelAt (image, at.x, at.y), c.fill) << "column " << c.column << " row " << c.row;
    }

    // Row backgrounds: the selected one in the face colour, the others in the panel colour, and
    // between the rows the list shows through.
    EXPECT_EQ (pixelAt (image, 314, 45), Palette::face);
    EXPECT_EQ (pixelAt (image, 314, 75), Palette::panel);
    EXPECT_EQ (pixelAt (image, 314, 60).getAlpha(), 0);
}

// Each cell's text, in 11 bold centred in the cell, checked on the cell's flat inside: that part
// of the paint refilled with the cell's colour and the expected text drawn over it in the same
// place must give the list's own pixels.
TEST_F (TrackListTest, CellsShowTheTrackSettingsAsText)
{
    processor->engine.selectedTrack.store (1);
    auto& track = sessionTrack (3);
    track.note = 61;
    track.channel = 10;
    track.length = 12;
    track.speed = 4;
    track.direction = 2;
    track.key = 1;
    sessionTrack (2).speed = 200;     // a stored byte beyond the list shows the last choice
    sessionTrack (2).direction = 200; // likewise
    processor->setParameterValue (ParameterIds::muteId (4), 1.0f);
    processor->soloMask.store (1 << 3);
    tick();

    struct Case
    {
        int column, row;
        const char* text;
        juce::Colour colour, fill;
    };
    const auto white = juce::Colours::white, black = juce::Colours::black;
    const Case cases[] = {
        { stwui::trackColumn, 1, "2", white, Palette::accent }, // the selected row
        { stwui::trackColumn, 3, "4", Palette::text, Palette::shade },
        { stwui::noteColumn, 3, "C#3", Palette::text, Palette::cell },
        { stwui::channelColumn, 3, "10", Palette::dimText, Palette::cell },
        { stwui::lengthColumn, 3, "12", Palette::valueText, Palette::cell },
        { stwui::speedColumn, 3, "1/16T", Palette::text, Palette::cell },
        { stwui::directionColumn, 3, "<>", Palette::text, Palette::cell },
        { stwui::keyColumn, 3, "KEY", black, Palette::amber },
        { stwui::muteColumn, 3, "M", white, Palette::red },
        { stwui::soloColumn, 3, "S", black, Palette::amber },
        { stwui::speedColumn, 2, "1/32", Palette::text, Palette::cell },
        { stwui::directionColumn, 2, "?", Palette::text, Palette::cell },
        { stwui::keyColumn, 2, "KEY", Palette::dimText, Palette::cell },
        { stwui::muteColumn, 2, "M", Palette::dimText, Palette::cell },
        { stwui::soloColumn, 2, "S", Palette::dimText, Palette::cell },
    };
    const auto image = paintImage (list());
    for (const auto& c : cases)
    {
        const int left = stwui::trackColumnBounds[(size_t)c.column];
        const int right = stwui::trackColumnBounds[(size_t)c.column + 1];
        const juce::Rectangle<int> cell (left + 1, 30 * c.row + 2, right - left - 2, 26);
        const auto inside = cell.reduced (3); // clear of the rounded corners
        auto refilled = image.createCopy();
        refilled.clear (inside, c.fill);
        const auto expected =
            editortest::drawnOnto (refilled, { { c.text, uiFont (11.0f, juce::Font::bold), c.colour,
                                                 cell.toFloat(), juce::Justification::centred } });
        EXPECT_EQ (editortest::differingPixels (image, expected, inside), 0)
            << "column " << c.column << " row " << c.row << ": " << c.text;
    }
}

TEST_F (TrackListTest, TheNumberCellFlashesWhenTheTrackSendsANoteAndFadesBack)
{
    processor->engine.selectedTrack.store (2);
    tick();

    // One note each on the selected track 3 and on track 6, through the engine.
    processor->engine.auditionMask.fetch_or ((1 << 2) | (1 << 5));
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    processor->processBlock (audio, midi);

    const auto selectedPoint = cellFillPoint (stwui::trackColumn, 2);
    const auto otherPoint = cellFillPoint (stwui::trackColumn, 5);
    int litTicks = 0;
    for (int t = 0; t < 20; ++t)
    {
        tick();
        const float level = list().flash[2];
        EXPECT_EQ (list().flash[5], level);
        const auto image = paintImage (list());
        EXPECT_EQ (pixelAt (image, selectedPoint.x, selectedPoint.y),
                   Palette::accent.interpolatedWith (Palette::amber, 0.8f * level));
        EXPECT_EQ (pixelAt (image, otherPoint.x, otherPoint.y),
                   Palette::shade.interpolatedWith (Palette::accent, 0.7f * level));
        if (t == 0)
        {
            EXPECT_EQ (level, 1.0f);
        }
        if (level > 0.0f)
            ++litTicks;
    }
    EXPECT_EQ (litTicks, 14);

    const auto image = paintImage (list());
    EXPECT_EQ (pixelAt (image, selectedPoint.x, selectedPoint.y), Palette::accent);
    EXPECT_EQ (pixelAt (image, otherPoint.x, otherPoint.y), Palette::shade);
    // At the start of the flash the two rows differ from their resting colours.
    EXPECT_NE (Palette::accent.interpolatedWith (Palette::amber, 0.8f), Palette::accent);
}

TEST_F (TrackListTest, HoveringACellShowsItsColumnsHelpAndElsewhereKeepsIt)
{
    list().mouseMove (mouseEvent (list(), cellCentre (stwui::channelColumn, 4)));
    EXPECT_EQ (list().getProperties()["help"].toString(), "CH: MIDI channel (1-16). Drag.");
    list().mouseMove (mouseEvent (list(), cellCentre (stwui::soloColumn, 0)));
    EXPECT_EQ (list().getProperties()["help"].toString(), "SOLO");
    list().mouseMove (mouseEvent (list(), { 100, 59 })); // between rows
    list().mouseMove (mouseEvent (list(), { 316, 40 })); // right of the columns
    EXPECT_EQ (list().getProperties()["help"].toString(), "SOLO");
    list().mouseMove (mouseEvent (list(), cellCentre (stwui::trackColumn, 15)));
    EXPECT_EQ (list().getProperties()["help"].toString(), "Click to select the track and hear it.");
}

TEST_F (TrackListTest, TheSpeedMenuResultSetsTheRowsSpeed)
{
    // The SPEED menu's answer, as its callback gets it: row 6, not the selected track.
    processor->engine.selectedTrack.store (1);
    auto menuResult = stwui::onSpeedMenu (list(), 6);
    ASSERT_TRUE (menuResult);
    menuResult (6);
    EXPECT_EQ (sessionTrack (6).speed, 5);
    EXPECT_EQ (shownTrack (6).speed, 5);
    menuResult (0); // dismissed
    EXPECT_EQ (sessionTrack (6).speed, 5);
    menuResult (1);
    EXPECT_EQ (sessionTrack (6).speed, 0);
    EXPECT_EQ (shownTrack (6).speed, 0);
    EXPECT_EQ (sessionTrack (1).speed, 3);
}

class TrackListMenuTest : public TrackListTest
{
protected:
    TrackListMenuTest()
        : TrackListTest (true)
    {
    }
};

TEST_F (TrackListMenuTest, ASpeedCellPressOpensTheMenuAtTheCell)
{
    if (!hasDisplay)
        GTEST_SKIP() << "no display";

    press (stwui::speedColumn, 3);
    EXPECT_EQ (processor->engine.selectedTrack.load(), 3);

    // The menu window stands at the row's speed cell, not at the mouse.
    const auto cell = list().localAreaToGlobal (juce::Rectangle<int> (145, 30 * 3 + 2, 46, 26));
    const auto windows = editortest::desktopWindows();
    ASSERT_EQ (windows.size(), 1u); // the surface itself is on no desktop here
    const auto* menu = windows.front();
    const auto bounds = menu->getScreenBounds();
    EXPECT_LE (std::abs (bounds.getX() - cell.getX()), 8) << bounds.toString() << " at " << cell.toString();
    EXPECT_TRUE (bounds.getY() >= cell.getBottom() - 2 || bounds.getBottom() <= cell.getY() + 2)
        << bounds.toString() << " at " << cell.toString();

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    editortest::runMessageLoopFor (50);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (sessionTrack (3).speed, 3); // dismissed: unchanged
}
} // namespace
