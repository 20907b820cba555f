#include "EditorTestSupport.h"

#include "core/Parameters.h"
#include "editor/StepwrightEditor.h"

#include <cstring>
#include <functional>

// The editor repaints only what changed, and a window that paints only those areas, onto what it
// showed before, shows exactly what a paint of the whole editor shows. Checked on a real editor at
// design size, at its largest and at its smallest, while the real processor plays the starter
// pattern and the user and the host change things: after every tick the window's picture must
// equal a whole paint, pixel for pixel.

namespace
{
using editortest::mouseEvent;
using editortest::paintImage;

// A window's view of a component: painted whole once, then, at each update, only the areas the
// component asked to repaint since the last one, in one paint clipped to all of them, as JUCE's
// window peer paints them.
class IncrementalWindow
{
public:
    explicit IncrementalWindow (juce::Component& c)
        : component (c)
        , repaints (c)
        , shown (paintImage (c))
    {
    }

    void update()
    {
        if (repaints.count() > 0)
        {
            juce::RectangleList<int> clip;
            for (const auto& area : repaints.areas())
                clip.add (area);
            juce::Graphics g (shown);
            g.reduceClipRegion (clip);
            component.paintEntireComponent (g, true);
        }
        repaints.reset();
    }

    // The pixels that differ from a paint of the whole component; `first` gets the first of them,
    // as "x, y: window colour, whole-paint colour".
    int differences (juce::String& first) const
    {
        const auto whole = paintImage (component);
        const juce::Image::BitmapData a (shown, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (whole, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < shown.getHeight(); ++y)
        {
            if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t)(a.width * a.pixelStride)) ==
                0)
                continue;
            for (int x = 0; x < shown.getWidth(); ++x)
                if (a.getPixelColour (x, y) != b.getPixelColour (x, y) && differing++ == 0)
                    first = juce::String (x) + ", " + juce::String (y) + ": " +
                            a.getPixelColour (x, y).toString() + ", " + b.getPixelColour (x, y).toString();
        }
        return differing;
    }

private:
    juce::Component& component;
    editortest::RepaintCounter repaints;
    juce::Image shown;
};

class SurfaceRepaintTest : public editortest::EditorFixture, public ::testing::WithParamInterface<float>
{
public:
    SurfaceRepaintTest()
    {
        processor->setParameterValue (ParameterIds::sync, 0.0f);
        editor = std::make_unique<StepwrightEditor> (*processor);
        editor->setSize (juce::roundToInt (1280.0f * GetParam()), juce::roundToInt (760.0f * GetParam()));
        editor->root->timerCallback();
        window = std::make_unique<IncrementalWindow> (*editor);
    }

    ~SurfaceRepaintTest() override
    {
        window.reset();
        editor.reset();
        stwui::Root::applyLook (false);
    }

    stwui::Root& surface() { return *editor->root; }

    // 33 ms of audio, a tick of the editor's timer, and the window paints what it was asked to.
    void playTick()
    {
        juce::AudioBuffer<float> buffer (2, 396);
        juce::MidiBuffer midi;
        for (int b = 0; b < 4; ++b) // 4 x 396 samples: 33 ms at 48 kHz
        {
            midi.clear();
            processor->processBlock (buffer, midi);
        }
        surface().timerCallback();
        window->update();
    }

    void editSession (const std::function<void (Session&)>& edit)
    {
        const juce::SpinLock::ScopedLockType lock (processor->engine.sessionLock);
        edit (*processor->session);
    }

    // A press (and release) at a point of the surface, on the component there, as the mouse would.
    void click (juce::Point<int> at)
    {
        auto* target = surface().getComponentAt (at);
        ASSERT_NE (target, nullptr);
        const auto local = target->getLocalPoint (&surface(), at).toFloat();
        target->mouseDown (mouseEvent (*target, local));
        target->mouseUp (mouseEvent (*target, local));
    }

    static juce::Point<int> gridCell (int step, int row, int columns)
    {
        return { 334 + (int)((step + 0.5f) * 936.0f / (float)columns), 82 + 30 * row + 15 };
    }
    static juce::Point<int> trackListCell (stwui::TrackColumn column, int row)
    {
        const auto x =
            (stwui::trackColumnBounds[(size_t)column] + stwui::trackColumnBounds[(size_t)column + 1]) / 2;
        return { 10 + x, 82 + 30 * row + 15 };
    }
    static juce::Point<int> sceneButton (int scene) { return { 396 + 58 * scene + 27, 65 }; }

    std::unique_ptr<StepwrightEditor> editor;
    std::unique_ptr<IncrementalWindow> window;
};

TEST_P (SurfaceRepaintTest, AWindowPaintingOnlyTheRepaintedAreasShowsTheWholePaintAfterEveryTick)
{
    struct Event
    {
        const char* name;
        std::function<void (SurfaceRepaintTest&)> happen;
        int ticks; // played after it, each checked
    };
    const Event events[]{
        { "the starter pattern plays",
          [] (SurfaceRepaintTest& t) { t.processor->engine.running.store (true); }, 40 },
        { "a step switched on with the mouse", [] (SurfaceRepaintTest& t) { t.click (gridCell (2, 2, 16)); },
          5 },
        { "track 1 at 40 steps: 64 columns",
          [] (SurfaceRepaintTest& t)
          { t.editSession ([] (Session& s) { s.current.tracks[0].length = 40; }); },
          4 },
        { "repeats, chance and pitch marks where the playheads pass",
          [] (SurfaceRepaintTest& t)
          {
              t.editSession (
                  [] (Session& s)
                  {
                      for (int r = 0; r < 3; ++r)
                          for (int j = 0; j < 40; ++j)
                          {
                              auto& step = s.current.tracks[r].steps[j];
                              step.on = 1;
                              step.repeats = (uint8_t)(1 + j % 8); // up to 8 ticks, wider than a cell
                              step.chance = j % 3 == 0 ? 50 : 100;
                              step.pitch = (int8_t)(j % 5 - 2);
                          }
                  });
          },
          40 },
        { "the dark look", [] (SurfaceRepaintTest&) { stwui::Root::applyLook (true); }, 30 },
        { "mute, solo, KEY and direction clicked in the track list",
          [] (SurfaceRepaintTest& t)
          {
              t.click (trackListCell (stwui::muteColumn, 3));
              t.click (trackListCell (stwui::soloColumn, 4));
              t.click (trackListCell (stwui::keyColumn, 5));
              t.click (trackListCell (stwui::directionColumn, 6));
          },
          4 },
        { "the host mutes track 8 and solos track 10",
          [] (SurfaceRepaintTest& t)
          {
              t.processor->setParameterValue (ParameterIds::muteId (8), 1.0f);
              t.processor->soloMask.fetch_xor (1 << 9);
          },
          3 },
        { "track 12 selected through the engine",
          [] (SurfaceRepaintTest& t) { t.processor->engine.selectedTrack.store (11); }, 3 },
        { "the light look", [] (SurfaceRepaintTest&) { stwui::Root::applyLook (false); }, 10 },
        { "a velocity drawn in the lane view, with its status",
          [] (SurfaceRepaintTest& t) {
              t.click ({ 334 + 30, 594 + 40 });
          },
          3 },
        { "scene 1 stored", [] (SurfaceRepaintTest& t) { t.click (sceneButton (0)); }, 3 },
        { "every step cleared", [] (SurfaceRepaintTest& t) { t.processor->clearAllSteps(); }, 3 },
        { "scene 2 stored", [] (SurfaceRepaintTest& t) { t.click (sceneButton (1)); }, 3 },
        { "scene 1 queued: it blinks, then comes in at the bar",
          [] (SurfaceRepaintTest& t) { t.click (sceneButton (0)); }, 70 },
        { "the dark look again", [] (SurfaceRepaintTest&) { stwui::Root::applyLook (true); }, 10 },
        { "track 1 back to 16 steps",
          [] (SurfaceRepaintTest& t)
          { t.editSession ([] (Session& s) { s.current.tracks[0].length = 16; }); },
          8 },
        { "stopped", [] (SurfaceRepaintTest& t) { t.processor->engine.running.store (false); }, 20 },
    };

    for (const auto& event : events)
    {
        event.happen (*this);
        for (int tick = 0; tick < event.ticks; ++tick)
        {
            playTick();
            juce::String first;
            const int differing = window->differences (first);
            ASSERT_EQ (differing, 0) << event.name << ", tick " << tick << ": first at " << first;
        }
    }
    EXPECT_GT (processor->engine.triggerCount[0].load(), 0) << "the pattern played";
    EXPECT_EQ (processor->engine.activeScene.load(), 0) << "scene 1 came in";
}

INSTANTIATE_TEST_SUITE_P (Scales, SurfaceRepaintTest, ::testing::Values (1.0f, 1.75f, 0.75f));
} // namespace
