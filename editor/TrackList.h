#pragma once

#include "core/MusicTables.h"
#include "core/Session.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

struct ViewState;

namespace stwui
{
// The nine columns of the track list, left to right.
enum TrackColumn : int
{
    trackColumn,
    noteColumn,
    channelColumn,
    lengthColumn,
    speedColumn,
    directionColumn,
    keyColumn,
    muteColumn,
    soloColumn,
    trackColumnCount
};

// Left bounds of the columns, in list pixels; a column ends where the next begins, the last at 310.
inline constexpr std::array<int, trackColumnCount + 1> trackColumnBounds{ 0,   36,  84,  110, 144,
                                                                          192, 222, 258, 284, 310 };
inline constexpr int trackRowHeight = 30;

// The table of the 16 tracks with their settings, edited in place.
class TrackList : public juce::Component
{
public:
    explicit TrackList (ViewState* viewState);
    ~TrackList() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    // The cell under the event; false on the lines between rows and outside the columns.
    bool cellAt (const juce::MouseEvent& event, int& row, int& column) const;
    // Stores a dragged note, channel or length into the track, clamped; other columns: nothing.
    static void applyDrag (int column, int value, Track& track);

    // Repaints what changed since the last call, and no more: a number cell whose flash colour
    // changed, a value cell whose value changed, a row the selection moved to or from. The Root's
    // tick calls it with the selected track it shows.
    void repaintChangedCells (int selected);

    float flash[trackCount]{}; // activity level of each number cell, 0..1; written by the Root's tick
    ViewState* view;
    int pressedRow = 0;
    int pressedColumn = -1; // -1: the last mouse down hit no cell
    int dragStartValue = 0;

private:
    // What one row shows: paint draws it, repaintChangedCells compares it with the last one.
    struct RowLook
    {
        bool selected = false;
        juce::Colour numberFill;
        uint8_t note = 0, channel = 0, length = 0, speed = 0, direction = 0;
        bool keyed = false, muted = false, soloed = false;
    };
    RowLook rowLook (int r, int selected, int solo) const;
    void paintRow (juce::Graphics& g, const RowLook& look, int r) const;

    RowLook lastShown[trackCount];
    bool shownYet = false; // false: the first repaintChangedCells repaints everything
};
} // namespace stwui
