/*
 * Draws the tracks as a table, one row each, and turns mouse presses and drags on its cells into
 * edits. A press finds its cell, selects that track and then acts at once or, for note, channel
 * and length, keeps the value that the following drag counts from. Note, channel, length,
 * direction and key edits go through editTrack, which changes both the session and the snapshot
 * shown here; mute, solo, selection and audition go to the processor or its engine. One
 * description of a row serves both painting and the comparison that picks the cells a tick
 * repaints, so the two agree on what is visible.
 */
#include "editor/TrackList.h"

#include "core/Parameters.h"
#include "core/StepwrightProcessor.h"
#include "editor/Actions.h"
#include "editor/PaintClip.h"
#include "editor/Palette.h"
#include "editor/TrackEdits.h"
#include "editor/ViewState.h"

#include <algorithm>
#include <array>

namespace stwui
{
namespace
{
constexpr float cellFontHeight = 11.0f;

// Pixels of vertical drag per unit: one semitone, one channel, one step.
int pixelsPerUnit (int column)
{
    return column == channelColumn ? 8 : 4;
}

bool isDragColumn (int column)
{
    return column == noteColumn || column == channelColumn || column == lengthColumn;
}

// The help line while the pointer is over a column's cells, by TrackColumn.
constexpr std::array<const char*, trackColumnCount> columnHelp{
    "Click to select the track and hear it.",
    "NOTE: the MIDI note this track sends. Drag up or down.",
    "CH: MIDI channel (1-16). Drag.",
    "LEN: how many steps before the track loops (1-64). Different lengths drift against each other. Drag.",
    "SPEED: how long one step is. Click to choose.",
    "DIRECTION: forward, reverse, ping-pong or random. Click to change.",
    "KEY: on = the track follows the scale and the transpose (basslines, arps). Off = fixed note (drums).",
    "MUTE",
    "SOLO",
};

// The cell of a column in row r: its column less one pixel on either side, 26 high.
juce::Rectangle<float> cellBounds (int column, int row)
{
    // The bounds table has one entry more than there are columns, so column + 1 is valid for the
    // last one too. NOTE in row 2 spans 36 to 84, which gives x 37, width 46, y 62.
    const int left = trackColumnBounds[(size_t)column];
    const int right = trackColumnBounds[(size_t)column + 1];
    return { (float)(left + 1), (float)(trackRowHeight * row + 2), (float)(right - left - 2), 26.0f };
}

// The row's background, which its cells stand on.
juce::Rectangle<int> rowArea (const juce::Component& list, int row)
{
    return { 0, trackRowHeight * row + 1, list.getWidth(), 28 };
}

// Draws nothing outside the clip: a tick repaints single cells.
void paintCell (juce::Graphics& g, int column, int row, juce::Colour fill, const juce::String& text,
                juce::Colour textColour)
{
    const auto bounds = cellBounds (column, row);
    paintClippedTo (g, bounds.getSmallestIntegerContainer(),
                    [&]
                    {
                        g.setColour (fill);
                        g.fillRoundedRectangle (bounds, 3.0f);
                        g.setColour (textColour);
                        g.drawText (text, bounds, juce::Justification::centred, false);
                    });
}
} // namespace

TrackList::TrackList (ViewState* viewState)
    : view (viewState)
{
}

TrackList::~TrackList() = default;

bool TrackList::cellAt (const juce::MouseEvent& event, int& row, int& column) const
{
    // Integer division truncates toward zero, so y from -29 to -1 also gives row 0; the pixel line
    // test below turns those away.
    const int hitRow = event.y / trackRowHeight;
    if (hitRow < 0 || hitRow >= trackCount)
        return false;

    // The top and bottom pixel lines of every row belong to no cell.
    const int rowTop = trackRowHeight * hitRow;
    if (event.y < rowTop + 1 || event.y >= rowTop + trackRowHeight - 1)
        return false;

    for (int i = 0; i < trackColumnCount; ++i)
    {
        // Left bound included, right bound excluded: x 36 is NOTE, not the track number, and x 310
        // is in no column.
        if (trackColumnBounds[(size_t)i] <= event.x && event.x < trackColumnBounds[(size_t)i + 1])
        {
            row = hitRow;
            column = i;
            return true;
        }
    }
    return false;
}

// Runs inside editTrack, once under the session lock, so it only clamps and stores. Clamping comes
// before the cast: a drag to -3 would otherwise wrap to 253 in the byte.
void TrackList::applyDrag (int column, int value, Track& track)
{
    switch (column)
    {
    case noteColumn:
        track.note = (uint8_t)juce::jlimit (0, 127, value);
        break;
    case channelColumn:
        track.channel = (uint8_t)juce::jlimit (1, 16, value);
        break;
    case lengthColumn:
        track.length = (uint8_t)juce::jlimit (1, maxSteps, value);
        break;
    default:
        break;
    }
}

void TrackList::mouseMove (const juce::MouseEvent& event)
{
    // Off the cells the property is left alone, so the text of the last column stays.
    int row = 0, column = 0;
    if (cellAt (event, row, column))
        getProperties().set ("help", columnHelp[(size_t)column]);
}

void TrackList::mouseDown (const juce::MouseEvent& event)
{
    // On a miss cellAt writes neither output, so the column of the previous press must be cleared
    // here, or a drag from a line between rows would edit that old cell.
    if (!cellAt (event, pressedRow, pressedColumn))
    {
        pressedColumn = -1;
        return;
    }

    auto& processor = *view->processor;
    auto& engine = processor.engine;
    const int row = pressedRow;
    engine.selectedTrack.store (row);

    const auto& shown = view->snapshot.tracks[row];
    // Columns that cannot be dragged store the length here as well; mouseDrag returns before using
    // it.
    dragStartValue = pressedColumn == noteColumn      ? shown.note
                     : pressedColumn == channelColumn ? shown.channel
                                                      : shown.length;

    switch (pressedColumn)
    {
    case trackColumn:
        // Or-ing the bit in keeps presses on other tracks that the engine has not yet taken.
        engine.auditionMask.fetch_or (1 << row); // the engine takes the bits by exchange
        break;

    case speedColumn:
    {
        juce::PopupMenu menu;
        // Item ids start at 1 because JUCE reports 0 for a menu closed without a choice.
        for (int i = 0; i < (int)speedNames.size(); ++i)
            menu.addItem (i + 1, speedNames[(size_t)i], true, i == shown.speed);
        // The menu opens at the row's SPEED cell; its answer comes later, to onSpeedMenu.
        const auto cell = localAreaToGlobal (cellBounds (speedColumn, row).toNearestInt());
        // The row is handed over now, since another press may have changed pressedRow by the time
        // the answer arrives.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (cell),
                            onSpeedMenu (*this, row));
        break;
    }

    case directionColumn:
        // Wraps from 3 to 0, and brings any larger loaded byte into range, so the name lookup
        // below, which reads the snapshot after the edit, stays within four entries.
        editTrack (*view, row, [] (Track& t) { t.direction = (uint8_t)((t.direction + 1) % 4); });
        view->setStatus ("Track " + juce::String (row + 1) + ": " +
                         directionNames[view->snapshot.tracks[row].direction]);
        break;

    case keyColumn:
        editTrack (*view, row, [] (Track& t) { t.key = t.key == 0 ? 1 : 0; });
        break;

    case muteColumn:
    {
        const auto id = ParameterIds::muteId (row + 1);
        // Mute is a parameter, not part of the track, so it bypasses editTrack. Its ids count from
        // 1, and values above 0.5 mean muted.
        processor.setParameterValue (id, processor.getParameterValue (id) > 0.5f ? 0.0f : 1.0f);
        break;
    }

    case soloColumn:
        processor.soloMask.fetch_xor (1 << row); // the audio thread and state loads use it too
        processor.engine.noteSessionChanged();   // the solo mask is saved with the session
        break;

    default:
        break; // note, channel, length: a drag follows
    }

    repaint();
}

void TrackList::mouseDrag (const juce::MouseEvent& event)
{
    // Also stops drags after a press that hit no cell, as pressedColumn is then -1.
    if (!isDragColumn (pressedColumn))
        return;

    // Upward drags raise the value; the first unit needs a full 4 (or 8) pixels either way.
    const int value = dragStartValue - event.getDistanceFromDragStartY() / pixelsPerUnit (pressedColumn);
    const int column = pressedColumn;
    // The value is counted from the press, not from the last event, so storing it in both copies
    // gives the same result and repeated events do not add up. A note of 60 dragged up 10 pixels
    // gives 60 - (-10 / 4) = 62. Past a limit the surplus still counts: length 60 dragged up 40
    // pixels asks for 70 and shows 64, and falls again only once the pointer is back within 16
    // pixels of the start.
    editTrack (*view, pressedRow, [column, value] (Track& t) { applyDrag (column, value, t); });
    repaint();
}

TrackList::RowLook TrackList::rowLook (int r, int selected, int solo) const
{
    const auto& t = view->snapshot.tracks[r];
    RowLook look;
    look.selected = r == selected;
    // A flash of 0 leaves the plain colour. At 0.5 a selected number is 40% of the way to amber,
    // an unselected one 35% of the way to accent.
    look.numberFill = look.selected ? Palette::accent.interpolatedWith (Palette::amber, 0.8f * flash[r])
                                    : Palette::shade.interpolatedWith (Palette::accent, 0.7f * flash[r]);
    look.note = t.note;
    look.channel = t.channel;
    look.length = t.length;
    // Speed and direction index name tables when painted, and a loaded state may hold any byte, so
    // both are capped at the last entry.
    look.speed = (uint8_t)std::min<int> (t.speed, maxSpeed);
    look.direction = (uint8_t)std::min<int> (t.direction, (int)directionSymbols.size() - 1);
    look.keyed = t.key != 0;
    look.muted = view->processor->getParameterValue (ParameterIds::muteId (r + 1)) > 0.5f;
    look.soloed = (solo & (1 << r)) != 0;
    return look;
}

void TrackList::repaintChangedCells (int selected)
{
    // Read once, so that all rows are compared against the same mask.
    const int solo = view->processor->soloMask.load();
    if (!shownYet)
        repaint();

    // Gathered first, and handed on with the strip at the right edge that they need.
    juce::RectangleList<int> areas;
    for (int r = 0; r < trackCount; ++r)
    {
        // Comparing the finished colour rather than the flash level means that a fade step too
        // small to alter the colour costs no repaint.
        const auto now = rowLook (r, selected, solo);
        auto& was = lastShown[r];
        // Selection changes the row's background and the number's text colour, so single cells
        // would not be enough.
        if (shownYet && now.selected != was.selected)
        {
            areas.add (rowArea (*this, r));
        }
        else if (shownYet)
        {
            // Must stay in the order of TrackColumn, because the index picks the cell to repaint.
            const bool changed[trackColumnCount]{
                now.numberFill != was.numberFill, now.note != was.note,   now.channel != was.channel,
                now.length != was.length,         now.speed != was.speed, now.direction != was.direction,
                now.keyed != was.keyed,           now.muted != was.muted, now.soloed != was.soloed,
            };
            for (int column = 0; column < trackColumnCount; ++column)
                if (changed[column])
                    areas.add (cellBounds (column, r).getSmallestIntegerContainer());
        }
        // Stored on the first call too, which adds no areas but gives the next call something to
        // compare with.
        was = now;
    }
    repaintAll (*this, areas);
    shownYet = true;
}

void TrackList::paint (juce::Graphics& g)
{
    const int selected = selectedTrack (*view);
    const int solo = view->processor->soloMask.load();
    g.setFont (uiFont (cellFontHeight, juce::Font::bold));

    for (int r = 0; r < trackCount; ++r)
        paintClippedTo (g, rowArea (*this, r), [&] { paintRow (g, rowLook (r, selected, solo), r); });
}

// The background goes first, as the cells are drawn over it. Whatever is drawn here should depend
// on look alone: a value read from elsewhere could change without repaintChangedCells noticing.
void TrackList::paintRow (juce::Graphics& g, const RowLook& look, int r) const
{
    g.setColour (look.selected ? Palette::face : Palette::panel);
    g.fillRoundedRectangle (rowArea (*this, r).toFloat(), 4.0f);

    paintCell (g, trackColumn, r, look.numberFill, juce::String (r + 1),
               look.selected ? juce::Colours::white : Palette::text);
    paintCell (g, noteColumn, r, Palette::cell, midiNoteName (look.note), Palette::text);
    paintCell (g, channelColumn, r, Palette::cell, juce::String (look.channel), Palette::dimText);
    paintCell (g, lengthColumn, r, Palette::cell, juce::String (look.length), Palette::valueText);
    paintCell (g, speedColumn, r, Palette::cell, speedNames[look.speed], Palette::text);
    paintCell (g, directionColumn, r, Palette::cell, directionSymbols[look.direction], Palette::text);
    paintCell (g, keyColumn, r, look.keyed ? Palette::amber : Palette::cell, "KEY",
               look.keyed ? juce::Colours::black : Palette::dimText);
    paintCell (g, muteColumn, r, look.muted ? Palette::red : Palette::cell, "M",
               look.muted ? juce::Colours::white : Palette::dimText);
    paintCell (g, soloColumn, r, look.soloed ? Palette::amber : Palette::cell, "S",
               look.soloed ? juce::Colours::black : Palette::dimText);
}
} // namespace stwui
