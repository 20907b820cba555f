/*
 * Shows one lane of the selected track as a row of bars and lets the pointer draw new values into
 * it. A click runs the same code as a drag: the pointer's x picks a step, its y becomes a value in
 * the lane's range, and editTrack writes it to the session and the editor's snapshot. Painting
 * reads only that snapshot, with the same four-unit margins, so a bar ends where the pointer was.
 */
#include "editor/LaneView.h"

#include "core/MusicTables.h"
#include "core/StepwrightProcessor.h"
#include "editor/Palette.h"
#include "editor/TrackEdits.h"
#include "editor/ViewState.h"

#include <algorithm>
#include <cmath>

namespace stwui
{
namespace
{
// The order must match laneRanges, laneNames and laneSuffixes, since one lane number indexes all
// of them and also selects the case in laneValue and setLaneValue.
enum Lane
{
    velocityLane,
    lengthLane,
    shiftLane,
    pitchLane,
    repeatsLane,
    chanceLane
};

int laneValue (const Step& step, int lane)
{
    switch (lane)
    {
    case velocityLane:
        return step.velocity;
    case lengthLane:
        return step.length;
    case shiftLane:
        return step.shift;
    case pitchLane:
        return step.pitch;
    case repeatsLane:
        return step.repeats;
    default:
        return step.chance;
    }
}

// value is already inside the lane's range, so every narrowing below is exact.
void setLaneValue (Step& step, int lane, int value)
{
    switch (lane)
    {
    case velocityLane:
        step.velocity = (uint8_t)value;
        break;
    case lengthLane:
        step.length = (uint8_t)value;
        break;
    case shiftLane:
        step.shift = (int8_t)value;
        break;
    case pitchLane:
        step.pitch = (int8_t)value;
        break;
    case repeatsLane:
        step.repeats = (uint8_t)value;
        break;
    default:
        step.chance = (uint8_t)value;
        break;
    }
}

// Clamps the stored selection so it cannot index past the lane tables. Drawing and editing both go
// through here, so they agree on the lane.
int shownLane (const ViewState& view)
{
    return juce::jlimit (0, (int)laneRanges.size() - 1, view.selectedLane);
}
} // namespace

LaneView::LaneView (ViewState* viewState)
    : view (viewState)
{
}

LaneView::~LaneView() = default;

void LaneView::mouseDown (const juce::MouseEvent& event)
{
    mouseDrag (event); // a click sets the value under the pointer
}

void LaneView::mouseDrag (const juce::MouseEvent& event)
{
    const int row = selectedTrack (*view);
    const int step = stepUnderPointer (*view, *this, event);
    // The step indexes the track's array below, so a pointer outside the playable steps changes
    // nothing and leaves the status line as it was.
    if (step < 0 || step >= playableSteps (view->snapshot.tracks[row]))
        return;

    const int lane = shownLane (*view);
    const auto range = laneRanges[(size_t)lane];
    // The top margin gives the maximum and the bottom one the minimum. At height 110, y 55 gives
    // 51 / 102 = 0.5, which in the 1 to 127 lane is 126 * 0.5 + 1 = 64. The inner max avoids
    // dividing by zero in a very low view.
    const float u = juce::jlimit (0.0f, 1.0f, (float)(event.y - 4) / (float)std::max (getHeight() - 8, 1));
    const float exact = (float)(range.maximum - range.minimum) * (1.0f - u) + (float)range.minimum;
    const int value = juce::jlimit (range.minimum, range.maximum, juce::roundToInt (exact));

    // The lambda runs twice, once under the session's spin lock, so it captures plain ints only;
    // the status text, which allocates, is built afterwards.
    editTrack (*view, row, [step, lane, value] (Track& t) { setLaneValue (t.steps[step], lane, value); });
    view->setStatus ("Step " + juce::String (step + 1) + "  " + laneNames[(size_t)lane] + " " +
                     juce::String (value) + laneSuffixes[(size_t)lane]);
    repaint();
}

void LaneView::paint (juce::Graphics& g)
{
    g.setColour (Palette::panel);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    const auto& track = view->snapshot.tracks[selectedTrack (*view)];
    const int lane = shownLane (*view);
    const auto range = laneRanges[(size_t)lane];
    const float span = (float)getHeight() - 8.0f; // values are drawn between y 4 and height - 4
    const float width = (float)getWidth();

    // A signed lane grows its bars from a zero line in the middle.
    float base = 4.0f + span;
    if (range.minimum < 0)
    {
        // The middle is zero only because the signed ranges are symmetric. At height 110 the line
        // is at y 55, and a pitch of 12 reaches y 29.5.
        base = 4.0f + span / 2.0f;
        g.setColour (Palette::face);
        g.fillRect (0.0f, base - 0.5f, width, 1.0f);
    }

    const int columns = std::max (view->visibleSteps, 1);
    const int n = std::min (columns, playableSteps (track));
    if (n <= 0)
        return;

    const float cellWidth = width / (float)columns;
    g.setFont (uiFont (9.5f, juce::Font::bold));
    for (int j = 0; j < n; ++j)
    {
        const auto& step = track.steps[j];
        const bool on = step.on != 0;
        const int v = laneValue (step, lane);
        // A stored value outside the range draws at the nearest end, never outside the view.
        const int drawn = juce::jlimit (range.minimum, range.maximum, v);
        const float y =
            4.0f + span * (1.0f - (float)(drawn - range.minimum) / (float)(range.maximum - range.minimum));

        g.setColour (on ? Palette::accent : Palette::shade.withAlpha (0.9f));
        // The two-unit minimum keeps a value that lies on the base line visible.
        g.fillRoundedRectangle ((float)j * cellWidth + 2.0f, std::min (base, y), cellWidth - 4.0f,
                                std::max (std::abs (base - y), 2.0f), 2.0f);

        // The label shows the stored value, even where the bar was limited to the range. At width
        // 936 labels appear with up to 46 columns.
        if (on && cellWidth > 20.0f)
        {
            g.setColour (Palette::text);
            g.drawText (juce::String (v),
                        juce::Rectangle<float> ((float)j * cellWidth, 2.0f, cellWidth, 11.0f),
                        juce::Justification::centred, false);
        }
    }
}
} // namespace stwui
