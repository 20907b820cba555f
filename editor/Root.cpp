#include "editor/Root.h"

#include "core/Parameters.h"
#include "core/StepwrightProcessor.h"
#include "editor/Palette.h"

#include <cmath>
#include <cstring>

namespace stwui
{
namespace
{
constexpr float flashDecay = 0.75f;
constexpr float flashRepaintThreshold = 0.01f; // smaller fades are not worth a repaint
constexpr float flashFloor = 0.02f;            // below this the flash is off

const juce::Rectangle<int> toolsTitleArea{ 0, 562, 330, 30 };
const juce::Rectangle<int> helpLineArea{ 0, 734, 1280, 26 };

const char* const gridHelp =
    "Click a step to switch it on or off, drag to paint. Each row loops at its own LEN. "
    "The lane below edits the selected row.";
const char* const laneViewHelp =
    "Drag across the bars to draw values for the selected track. Pick what to edit with the tabs above.";
const char* const defaultHelp = "Hover over anything for help.   Space = play / stop.   "
                                "Each row can have its own length, speed and direction.";
const char* const syncStatus = "SYNC is on: press play in your DAW (or switch SYNC off to run on its own)";

int clampedTrack (int track)
{
    return juce::jlimit (0, trackCount - 1, track);
}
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
    timerCallback();
    startTimer (tickIntervalMs);
}

Root::~Root()
{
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
    if (processor.getParameterValue (ParameterIds::sync) > 0.5f && inHost && !engine.running.load() &&
        !engine.playing.load())
        view.setStatus (syncStatus);

    engine.running.store (!engine.running.load());
}

void Root::applyLook (bool dark)
{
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

    view.pullSnapshot();

    bool changed = false;
    for (int i = 0; i < trackCount; ++i)
    {
        const auto t = static_cast<size_t> (i);
        const int step = engine.currentStep[t].load();
        if (step != grid.playStep[i])
        {
            grid.playStep[i] = step;
            changed = true;
        }

        const int count = engine.triggerCount[t].load();
        const float old = trackList.flash[i];
        const float fresh = count != lastTriggerCount[i] ? 1.0f : old * flashDecay;
        if (std::abs (fresh - old) > flashRepaintThreshold)
            changed = true;
        trackList.flash[i] = fresh < flashFloor ? 0.0f : fresh;
        lastTriggerCount[i] = count;
    }

    const int selected = clampedTrack (engine.selectedTrack.load());
    const int version = processor.sessionVersion.load();
    if (std::memcmp (&view.snapshot, &lastSnapshot, sizeof (Pattern)) != 0 || selected != lastSelectedTrack ||
        view.visibleSteps != lastVisibleSteps || version != lastSessionVersion)
    {
        lastSnapshot = view.snapshot;
        lastSelectedTrack = selected;
        lastVisibleSteps = view.visibleSteps;
        lastSessionVersion = version;
        laneView.repaint();
        repaint (toolsTitleArea);
        changed = true;
    }

    if (changed)
    {
        grid.repaint();
        trackList.repaint();
    }

    for (auto* control : refreshables)
        control->refresh();

    juce::String text;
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
    g.fillAll (Palette::background);
}
} // namespace stwui
