/*
 * Builds the sequencer's editor surface and keeps it current from a timer. Each tick pulls a
 * snapshot of the session, hands the engine's step positions and trigger flashes to the grid and
 * the track list, then lets each area repaint what differs from the tick before. The lane view,
 * the tools title and the help line have their change tests here, against values remembered from
 * the last tick. Painting draws only the fixed texts and the help line around the child
 * components. A process-wide list of open surfaces lets a change of look reach them all.
 */
#include "editor/Root.h"

#include "core/Parameters.h"
#include "core/StepwrightProcessor.h"
#include "editor/PaintClip.h"
#include "editor/Palette.h"
#include "editor/TrackEdits.h"

#include <array>
#include <cstring>

namespace stwui
{
namespace
{
// Applied once per tick: a flash runs 1, 0.75, 0.56 and so on, and the 14th tick after the trigger
// (0.018) falls under the floor and gives 0.
constexpr float flashDecay = 0.75f;
constexpr float flashFloor = 0.02f; // below this the flash is off

// These two areas are repainted when their text changes, so each must hold the text box that paint
// uses for it; move them together.
const juce::Rectangle<int> toolsTitleArea{ 0, 562, 330, 30 };
const juce::Rectangle<int> helpLineArea{ 0, 734, 1280, 26 };
// The words start at x = 24 and take at most 182 units plus 4 spare, so they end at 210, inside
// the right edge at 214.
const juce::Rectangle<int> logoArea{ 10, 6, 204, 42 }; // the bar and both words at their widest
constexpr int textInkMargin = 4; // how far a glyph may stand out of the box it is drawn in

const char* const gridHelp =
    "Click a step to switch it on or off, drag to paint. Each row loops at its own LEN. "
    "The lane below edits the selected row.";
const char* const laneViewHelp =
    "Drag across the bars to draw values for the selected track. Pick what to edit with the tabs above.";
const char* const defaultHelp = "Hover over anything for help.   Space = play / stop.   "
                                "Each row can have its own length, speed and direction.";
const char* const syncStatus = "SYNC is on: press play in your DAW (or switch SYNC off to run on its own)";

constexpr float logoFontHeight = 20.0f;
constexpr float logoGapShare = 0.26f; // of the font height, between the two words
constexpr float logoMaximumWidth = 182.0f;
const char* const logoFirstWord = "CORVANE";
const char* const logoSecondWord = "SEQUENCER";

constexpr int trackListLeft = 10; // the column titles stand over the list's columns
// In the column order of trackColumnBounds. A new column needs a title here too, since a missing
// entry would be a null pointer.
constexpr std::array<const char*, trackColumnCount> trackColumnTitles{ "TRK", "NOTE", "CH", "LEN", "SPEED",
                                                                       "DIR", "KEY",  "M",  "S" };
} // namespace

Root::Root (StepwrightProcessor& processor)
    : view (processor)
    , trackList (&view)
    , grid (&view)
    , laneView (&view)
{
    grid.getProperties().set ("help", gridHelp);
    laneView.getProperties().set ("help", laneViewHelp);
    liveRoots().add (this);
    setSize (designWidth, designHeight);
    buildLayout();
    // One tick by hand, so that the first paint already has a snapshot, step positions and a help
    // text.
    timerCallback();
    startTimer (tickIntervalMs);
}

Root::~Root()
{
    // applyLook walks this list, so a destroyed Root must not stay in it.
    liveRoots().removeFirstMatchingValue (this);
}

juce::Array<Root*>& Root::liveRoots()
{
    static juce::Array<Root*> roots;
    return roots;
}

void Root::togglePlay()
{
    auto& processor = *view.processor;
    auto& engine = processor.engine;
    const bool inHost = processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone;
    // The hint appears only when this press would start a stopped engine inside a host with SYNC
    // on. It has to be tested before the flag below flips; the flip happens either way.
    if (processor.getParameterValue (ParameterIds::sync) > 0.5f && inHost && !engine.running.load() &&
        !engine.playing.load())
        view.setStatus (syncStatus);

    engine.running.store (!engine.running.load());
}

void Root::applyLook (bool dark)
{
    // The palette is shared by all open editors, so each one needs a repaint, along with the
    // parent that holds it, if there is one.
    setPalette (dark);
    for (auto* root : liveRoots())
    {
        root->repaint();
        if (auto* editor = root->getParentComponent())
            editor->repaint();
    }
}

void Root::addArea (juce::Component& area, juce::Rectangle<int> bounds)
{
    addAndMakeVisible (area);
    area.setBounds (bounds);
}

void Root::timerCallback()
{
    auto& processor = *view.processor;
    auto& engine = processor.engine;

    // Comes first, because everything below compares or shows this snapshot.
    view.pullSnapshot();

    for (int i = 0; i < trackCount; ++i)
    {
        const auto t = static_cast<size_t> (i);
        grid.playStep[i] = engine.currentStep[t].load();

        const int count = engine.triggerCount[t].load();
        // Any difference counts as a trigger, even a lower count, and several triggers within one
        // tick give a single flash.
        const float fresh = count != lastTriggerCount[i] ? 1.0f : trackList.flash[i] * flashDecay;
        trackList.flash[i] = fresh < flashFloor ? 0.0f : fresh;
        lastTriggerCount[i] = count;
    }

    const int selected = selectedTrack (view);
    const int version = processor.sessionVersion.load();
    // Compares raw bytes. The lane view and title are repainted whole on any change; the version
    // also catches session changes that leave the pattern alike.
    if (std::memcmp (&view.snapshot, &lastSnapshot, sizeof (Pattern)) != 0 || selected != lastSelectedTrack ||
        view.visibleSteps != lastVisibleSteps || version != lastSessionVersion)
    {
        lastSnapshot = view.snapshot;
        lastSelectedTrack = selected;
        lastVisibleSteps = view.visibleSteps;
        lastSessionVersion = version;
        laneView.repaint();
        repaint (toolsTitleArea);
    }

    // Each area compares what it shows with what it showed and repaints only the cells that differ.
    grid.repaintChangedCells (selected);
    trackList.repaintChangedCells (selected);

    // Outside the test above, since a control's bound value can change while the pattern stays the
    // same.
    for (auto* control : refreshables)
        control->refresh();

    juce::String text;
    // A recent status wins over hover help. Only components inside this Root count, and one
    // without a "help" property gives an empty text, which becomes the default below.
    if (juce::Time::getMillisecondCounter() - view.statusTime < statusShowMs && view.status.isNotEmpty())
        text = view.status;
    else if (auto* hovered = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
             hovered != nullptr && isParentOf (hovered))
        text = hovered->getProperties()["help"].toString();

    if (text.isEmpty())
        text = defaultHelp;

    if (text != helpText)
    {
        helpText = text;
        repaint (helpLineArea);
    }
}

void Root::paint (juce::Graphics& g)
{
    const auto left = juce::Justification::centredLeft;
    g.fillAll (Palette::background);

    // Each text is laid out and drawn only where the clip meets it: most repaints are of a few cells.
    const auto inBox = [&g] (juce::Rectangle<int> box, auto&& paint)
    { paintClippedTo (g, box.expanded (textInkMargin), paint); };

    inBox (logoArea,
           [&]
           {
               g.setColour (Palette::accent);
               g.fillRoundedRectangle (12.0f, 12.0f, 5.0f, 34.0f, 2.0f);

               // The two logo words share one line of at most 182 units; a wider default font shrinks.
               auto logoFont = uiFont (logoFontHeight, juce::Font::bold);
               auto measure = [&logoFont]
               {
                   return std::array<float, 3>{ textWidth (logoFont, logoFirstWord),
                                                logoGapShare * logoFont.getHeight(),
                                                textWidth (logoFont, logoSecondWord) };
               };
               auto widths = measure();
               // A total of 200 units, for example, brings the height from 20 to 18.2. The gap
               // follows the font height, so it shrinks too, and the widths are measured again
               // because they place the second word.
               if (const float total = widths[0] + widths[1] + widths[2]; total > logoMaximumWidth)
               {
                   logoFont.setHeight (logoFont.getHeight() * logoMaximumWidth / total);
                   widths = measure();
               }
               g.setFont (logoFont);
               g.setColour (Palette::text);
               g.drawText (logoFirstWord, juce::Rectangle<float> (24.0f, 8.0f, widths[0] + 4.0f, 30.0f), left,
                           false);
               g.setColour (Palette::accent);
               g.drawText (
                   logoSecondWord,
                   juce::Rectangle<float> (24.0f + widths[0] + widths[1], 8.0f, widths[2] + 4.0f, 30.0f),
                   left, false);
           });

    // This colour and font serve the subtitle, column titles and SCENES. What a box sets inside
    // inBox is undone when it ends, so the logo's colours don't leak here.
    g.setColour (Palette::dimText);
    g.setFont (uiFont (9.5f, juce::Font::bold));
    const juce::Rectangle<int> subtitle (24, 34, 186, 12);
    inBox (subtitle, [&] { g.drawText ("16-TRACK STEP SEQUENCER", subtitle, left, false); });
    for (int i = 0; i < trackColumnCount; ++i)
    {
        const auto x = static_cast<size_t> (i);
        // A column ends where the next begins, so the bounds need one entry more than there are
        // columns. Bounds of 0 and 30 give a title at x = 11, 28 wide.
        const juce::Rectangle<int> title (trackColumnBounds[x] + trackListLeft + 1, 58,
                                          trackColumnBounds[x + 1] - trackColumnBounds[x] - 2, 26);
        inBox (title, [&] { g.drawText (trackColumnTitles[x], title, juce::Justification::centred, false); });
    }
    const juce::Rectangle<int> scenes (334, 54, 60, 22);
    inBox (scenes, [&] { g.drawText ("SCENES", scenes, left, false); });

    const juce::Rectangle<int> toolsTitle (10, 568, 310, 22);
    inBox (toolsTitle,
           [&]
           {
               g.setColour (Palette::valueText);
               g.setFont (uiFont (11.0f, juce::Font::bold));
               const int selected = selectedTrack (view);
               g.drawText ("TRACK " + juce::String (selected + 1) + "  /  EUCLID + TOOLS", toolsTitle, left,
                           false);
           });

    const juce::Rectangle<int> helpLine (10, 736, 1260, 18);
    inBox (helpLine,
           [&]
           {
               g.setColour (Palette::dimText);
               g.setFont (uiFont (11.5f, juce::Font::plain));
               // The only text drawn with an ellipsis, as its length depends on the status or the
               // hovered component.
               g.drawText (helpText, helpLine, left, true);
           });
}
} // namespace stwui
