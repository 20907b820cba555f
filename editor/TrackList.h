#pragma once

#include "core/MusicTables.h"
#include "core/Session.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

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

    float flash[trackCount]{}; // activity level of each number cell, 0..1; written by the Root's tick
    ViewState* view;
    int pressedRow = 0;
    int pressedColumn = -1; // -1: the last mouse down hit no cell
    int dragStartValue = 0;
};
} // namespace stwui
