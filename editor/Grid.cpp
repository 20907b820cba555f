#include "editor/Grid.h"

#include "core/StepwrightProcessor.h"
#include "editor/PaintClip.h"
#include "editor/Palette.h"
#include "editor/TrackEdits.h"
#include "editor/TrackList.h"
#include "editor/ViewState.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace stwui
{
namespace
{
constexpr int maxRepeatTicks = 8; // the most repeats a step plays
constexpr float tickPitch = 3.0f; // a repeat tick and the gap after it

// Whether two steps paint the same cell: an off step shows none of its values.
bool sameLook (const Step& a, const Step& b)
{
    if (a.on != b.on)
        return false;
    return a.on == 0 ||
           (a.velocity == b.velocity && a.repeats == b.repeats && a.chance == b.chance && a.pitch == b.pitch);
}

// Velocity 127 gives the full lit colour, 64 about 0.65 of it, and 0 still 0.3, so a quiet step
// stays distinct from an unlit one. The playhead tint goes on last, over either kind.
juce::Colour stepColour (const Track& track, const Step& step, int column, bool underPlayhead)
{
    const bool on = step.on != 0;
    auto colour = (column / 4) % 2 == 0 ? Palette::shade : Palette::cell; // groups of four
    if (on)
    {
        // A lit cell loses its group shading; a louder step is stronger.
        const auto lit = track.key != 0 ? Palette::amber : Palette::accent;
        colour = Palette::cell.interpolatedWith (lit, 0.3f + 0.7f * (float)step.velocity / 127.0f);
    }
    if (underPlayhead)
        colour = colour.interpolatedWith (Palette::text, on ? 0.45f : 0.2f);
    return colour;
}

// Repeats as ticks along the bottom edge, chance below 100 % as an outline, the pitch offset
// as a number where the cell is wide enough to read it.
void paintStepMarks (juce::Graphics& g, const Step& step, float x, float y, float cellWidth)
{
    g.setColour (juce::Colours::black.withAlpha (0.75f));

    if (step.repeats > 1)
        for (int k = 0; k < std::min<int> (step.repeats, maxRepeatTicks); ++k)
            g.fillRect (x + 2.0f + tickPitch * (float)k, y + 21.0f, 2.0f, 3.0f);

    if (step.chance < 100)
        g.drawRoundedRectangle (x + 2.5f, y + 2.5f, std::max (cellWidth - 7.0f, 0.0f), 21.0f, 2.0f, 1.2f);

    if (step.pitch != 0 && cellWidth > 20.0f)
    {
        g.setFont (uiFont (9.5f, juce::Font::bold));
        g.drawText (juce::String (step.pitch),
                    juce::Rectangle<float> (x + 1.0f, y + 1.0f, std::max (cellWidth - 4.0f, 0.0f), 24.0f),
                    juce::Justification::centredTop, false);
    }
}
} // namespace

Grid::Grid (ViewState* viewState)
    : view (viewState)
{
}

Grid::~Grid() = default;

int Grid::rowAt (const juce::MouseEvent& event)
{
    // Not limited to the last row: below it the result is trackCount or more, which mouseDown
    // rejects and which never equals dragRow.
    return event.y / trackRowHeight;
}

juce::Rectangle<int> Grid::rowArea (int r) const
{
    return { 0, trackRowHeight * r, getWidth(), trackRowHeight };
}

juce::Rectangle<int> Grid::cellReach (int r, int j) const
{
    const float cellWidth = (float)getWidth() / (float)std::max (view->visibleSteps, 1);
    const juce::Rectangle<float> cell ((float)j * cellWidth + 1.0f, (float)(trackRowHeight * r + 2),
                                       cellWidth - 2.0f, 26.0f);
    const juce::Rectangle<float> ticks (cell.getX() + 2.0f, cell.getY() + 21.0f,
                                        tickPitch * maxRepeatTicks - 1.0f, 3.0f);
    // The whole height of the row, gap included, so that the cells of one column in neighbouring
    // rows join into one area.
    const auto reach = cell.getUnion (ticks).getSmallestIntegerContainer();
    return reach.withY (trackRowHeight * r).withHeight (trackRowHeight);
}

void Grid::repaintChangedCells (int selected)
{
    const int columns = std::min (std::max (view->visibleSteps, 1), maxSteps);
    const bool everything = view->visibleSteps != lastShown.visibleSteps;
    if (everything)
        repaint();

    // Gathered first: cells of one column in neighbouring rows (playheads walking together) go
    // to the window as one area.
    juce::RectangleList<int> areas;
    const auto repaintArea = [&areas] (juce::Rectangle<int> area) { areas.add (area); };
    for (int r = 0; r < trackCount && !everything; ++r)
    {
        const auto& now = view->snapshot.tracks[r];
        const auto& was = lastShown.pattern.tracks[r];
        if ((r == selected) != (r == lastShown.selected) || now.length != was.length || now.key != was.key)
        {
            repaintArea (rowArea (r));
            continue;
        }

        for (int j = 0; j < columns; ++j)
            if (!sameLook (now.steps[j], was.steps[j]))
                repaintArea (cellReach (r, j));

        // A moving playhead changes two cells of its row, as one area when they stand side by
        // side; a cell outside the columns shows nowhere.
        const int from = lastShown.playStep[r], to = playStep[r];
        const auto shown = [columns] (int j) { return j >= 0 && j < columns; };
        if (from != to && shown (from) && shown (to) && std::abs (to - from) == 1)
            repaintArea (cellReach (r, from).getUnion (cellReach (r, to)));
        else if (from != to)
            for (const int j : { from, to })
                if (shown (j))
                    repaintArea (cellReach (r, j));
    }
    repaintAll (*this, areas);

    lastShown.pattern = view->snapshot;
    std::copy (std::begin (playStep), std::end (playStep), std::begin (lastShown.playStep));
    lastShown.selected = selected;
    lastShown.visibleSteps = view->visibleSteps;
}

void Grid::setStep (int row, int step)
{
    auto& shown = view->snapshot.tracks[row].steps[step];
    // A drag calls this on each move, so a step the snapshot already shows with the paint value is
    // not edited again.
    if (shown.on == paintValue)
        return;

    const auto on = (uint8_t)paintValue;
    editTrack (*view, row, [step, on] (Track& t) { t.steps[step].on = on; });
    repaint();
}

void Grid::mouseDown (const juce::MouseEvent& event)
{
    const int row = rowAt (event);
    const int step = stepUnderPointer (*view, *this, event);
    // The row is tested first because the last condition indexes tracks with it.
    if (row < 0 || row >= trackCount || step < 0 || step >= playableSteps (view->snapshot.tracks[row]))
    {
        dragRow = -1; // beyond a track's length: no selection, no edit, no painting
        return;
    }

    view->processor->engine.selectedTrack.store (row);
    dragRow = row;
    // The opposite of the pressed step: starting on a lit step makes the whole drag erase,
    // starting on an unlit one makes it fill.
    paintValue = view->snapshot.tracks[row].steps[step].on != 0 ? 0 : 1;
    setStep (row, step);
}

void Grid::mouseDrag (const juce::MouseEvent& event)
{
    if (dragRow < 0)
        return;

    const int row = rowAt (event);
    const int step = stepUnderPointer (*view, *this, event);
    // Leaving the row pauses painting, and coming back to it resumes with the same value. Matching
    // dragRow also proves the row valid before it is used as an index.
    if (row == dragRow && step >= 0 && step < playableSteps (view->snapshot.tracks[row]))
        setStep (row, step);
}

void Grid::paint (juce::Graphics& g)
{
    const int columns = std::max (view->visibleSteps, 1);
    const float cellWidth = (float)getWidth() / (float)columns;
    const int selected = selectedTrack (*view);

    // Only what meets the clip is drawn: a tick's repaint of a few cells costs a few cells.
    for (int r = 0; r < trackCount; ++r)
    {
        paintClippedTo (g, rowArea (r),
                        [&]
                        {
                            if (r == selected)
                            {
                                g.setColour (Palette::face.withAlpha (0.7f));
                                g.fillRect (0.0f, (float)(trackRowHeight * r), (float)getWidth(),
                                            (float)trackRowHeight);
                            }
                            for (int j = 0; j < std::min (columns, maxSteps); ++j)
                                paintClippedTo (g, cellReach (r, j), [&] { paintCell (g, r, j, cellWidth); });
                        });
    }
}

void Grid::paintCell (juce::Graphics& g, int r, int j, float cellWidth) const
{
    const auto& track = view->snapshot.tracks[r];
    const juce::Rectangle<float> cell ((float)j * cellWidth + 1.0f, (float)(trackRowHeight * r + 2),
                                       cellWidth - 2.0f, 26.0f);
    if (j >= playableSteps (track))
    {
        g.setColour (Palette::inactive);
        g.fillRoundedRectangle (cell, 2.0f);
        return;
    }

    const auto& step = track.steps[j];
    g.setColour (stepColour (track, step, j, j == playStep[r]));
    g.fillRoundedRectangle (cell, 2.5f);
    if (step.on != 0)
        paintStepMarks (g, step, cell.getX(), cell.getY(), cellWidth);
}
} // namespace stwui
