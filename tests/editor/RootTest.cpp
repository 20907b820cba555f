/*
 * Drives the editor surface tick by tick and checks what it shows and which areas it repaints. A
 * test changes the engine's atomics, the session or the view, runs a tick, and reads the outcome
 * from the Root's fields, from the repaint counters or from a painted image. Two ticks in a row
 * show whether a change is drawn once and then settles. The paint tests draw the expected texts
 * onto a bare background and compare pixels, so they do not depend on one particular default
 * typeface. The palette and the list of live Roots are shared by the process, which the tests with
 * a second editor make use of.
 */
#include "EditorTestSupport.h"

#include "core/Parameters.h"
#include "editor/StepwrightEditor.h"

#include <cstring>
#include <vector>

namespace
{
using editortest::differingPixels;
using editortest::drawnOnto;
using editortest::EditorFixture;
using editortest::paintImage;
using editortest::RepaintCounter;
using editortest::TextRule;

// Shown when there is neither a fresh status nor a help text under the mouse. It has to match the
// surface's own wording character by character.
const juce::String defaultHelp = "Hover over anything for help.   Space = play / stop.   "
                                 "Each row can have its own length, speed and direction.";
const juce::Rectangle<int> toolsTitleArea{ 0, 562, 330, 30 };
// The bottom strip of the surface: 734 + 26 = 760, its full height.
const juce::Rectangle<int> helpLineArea{ 0, 734, 1280, 26 };

// Counts the repaints of the surface and of each of its areas.
class RootTest : public EditorFixture
{
public:
    RootTest()
    {
        makeRoot();
        tick(); // settles the playheads, which the engine shows as -1 until it plays
        rootRepaints = std::make_unique<RepaintCounter> (*root);
        gridRepaints = std::make_unique<RepaintCounter> (root->grid);
        trackListRepaints = std::make_unique<RepaintCounter> (root->trackList);
        laneViewRepaints = std::make_unique<RepaintCounter> (root->laneView);
        resetCounts(); // attaching a counter repaints its component
    }

    // The base fixture owns root and destroys it later, so the counters go while their components
    // still exist. Resetting a pointer that a test has already emptied does nothing.
    ~RootTest() override
    {
        laneViewRepaints.reset();
        trackListRepaints.reset();
        gridRepaints.reset();
        rootRepaints.reset();
    }

    // Needs all four counters. Once a test has released them, a call would dereference null.
    void resetCounts()
    {
        for (auto* counter :
             { rootRepaints.get(), gridRepaints.get(), trackListRepaints.get(), laneViewRepaints.get() })
            counter->reset();
    }

    // Which parts a tick repainted.
    struct Repainted
    {
        // The first three are child components with counters of their own. The tools title and the
        // help line are areas of the surface itself and are read from its counter.
        bool grid, trackList, laneView, toolsTitle, helpLine;
        bool operator== (const Repainted& o) const
        {
            return grid == o.grid && trackList == o.trackList && laneView == o.laneView &&
                   toolsTitle == o.toolsTitle && helpLine == o.helpLine;
        }
    };

    // Repaints made before the call, for example by the change under test, are dropped by the
    // reset, so the result belongs to this one tick.
    Repainted tickAndSeeRepaints()
    {
        resetCounts();
        tick();
        return { gridRepaints->repainted (root->grid.getLocalBounds()),
                 trackListRepaints->repainted (root->trackList.getLocalBounds()),
                 laneViewRepaints->repainted (root->laneView.getLocalBounds()),
                 rootRepaints->repainted (toolsTitleArea), rootRepaints->repainted (helpLineArea) };
    }

    // Runs edit with the engine's session lock held, as the audio side may use the same session.
    // The spin lock is not re-entrant, so edit must be short and must not take it again.
    void editSession (std::function<void (Session&)> edit)
    {
        const juce::SpinLock::ScopedLockType lock (processor->engine.sessionLock);
        edit (*processor->session);
    }

    // The surface's own fill without any text: what its texts stand on.
    juce::Image bareSurface() const
    {
        // As large as the surface, so an area has the same coordinates in this image and in the
        // painted one.
        juce::Image image (juce::Image::ARGB, root->getWidth(), root->getHeight(), true,
                           juce::SoftwareImageType());
        image.clear (image.getBounds(), Palette::background);
        return image;
    }

    std::unique_ptr<RepaintCounter> rootRepaints, gridRepaints, trackListRepaints, laneViewRepaints;
};

constexpr RootTest::Repainted nothing{ false, false, false, false, false };
// What a moved playhead or a changed flash redraws.
constexpr RootTest::Repainted gridAndList{ true, true, false, false, false };
// What a change of the pattern, the session version, the selected track or the number of columns
// redraws. The help line is missing because it depends only on its own text.
constexpr RootTest::Repainted model{ true, true, true, true, false };

// Lets googletest name the areas when a comparison fails, instead of printing the bytes of the
// struct.
std::ostream& operator<< (std::ostream& os, const RootTest::Repainted& r)
{
    return os << "grid " << r.grid << " trackList " << r.trackList << " laneView " << r.laneView
              << " toolsTitle " << r.toolsTitle << " helpLine " << r.helpLine;
}

TEST_F (RootTest, TheConstructorsTickShowsRealValuesAndTheDefaultHelp)
{
    StepwrightProcessor fresh;
    stwui::Root opened (fresh);
    EXPECT_EQ (opened.lastSelectedTrack, 0);
    EXPECT_EQ (opened.lastVisibleSteps, 16);
    EXPECT_EQ (opened.lastSessionVersion, fresh.sessionVersion.load());
    // Compares all bytes of the pattern, including the spare ones that no area displays.
    EXPECT_EQ (std::memcmp (&opened.lastSnapshot, &fresh.session->current, sizeof (Pattern)), 0);
    EXPECT_EQ (opened.helpText, defaultHelp);
    EXPECT_EQ (opened.getBounds(), juce::Rectangle<int> (0, 0, 1280, 760));
    EXPECT_TRUE (opened.isTimerRunning());
    // 33 ms makes about 30 ticks a second, which also sets how fast a flash fades.
    EXPECT_EQ (opened.getTimerInterval(), 33);
}

TEST_F (RootTest, AFirstTickFromTheInitialValuesRedrawsEverything)
{
    // What the constructor's tick sees: nothing drawn yet, even for a pattern that equals a
    // default Pattern byte for byte.
    root->lastSnapshot = root->view.snapshot;
    // A tick stores a track from 0 to 15 and at least 16 steps, so -1 and 0 differ from whatever
    // it finds.
    root->lastSelectedTrack = -1;
    root->lastVisibleSteps = 0;
    root->lastSessionVersion = -1;
    root->helpText = {};
    EXPECT_EQ (tickAndSeeRepaints(), (Repainted{ true, true, true, true, true }));
    EXPECT_EQ (root->helpText, defaultHelp);
}

TEST_F (RootTest, AnIdleTickRepaintsNothing)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (tickAndSeeRepaints(), nothing);
        // The five flags cover only some areas. A count of zero also rules out a repaint elsewhere
        // on the surface.
        EXPECT_EQ (rootRepaints->count(), 0);
    }
}

TEST_F (RootTest, AMovedPlayheadRepaintsTheGridAndTheTrackListOnly)
{
    // Stands in for the audio thread, which publishes the step of each track here and -1 while the
    // track is not playing.
    processor->engine.currentStep[5].store (7);
    EXPECT_EQ (tickAndSeeRepaints(), gridAndList);
    EXPECT_EQ (root->grid.playStep[5], 7);
    EXPECT_EQ (tickAndSeeRepaints(), nothing);
    processor->engine.currentStep[5].store (-1);
    EXPECT_EQ (tickAndSeeRepaints(), gridAndList);
    EXPECT_EQ (root->grid.playStep[5], -1);
}

TEST_F (RootTest, AChangeOfTheModelRepaintsTheLaneViewAndToolsTitleToo)
{
    struct Change
    {
        const char* name;
        std::function<void (RootTest&)> make;
    };
    // The changes add up, since all of them act on the same Root. Step 40 lies beyond the 16
    // columns shown at first and the spare byte is never drawn, yet both count as changes of the
    // pattern. The length of 20 needs more than 16 columns and so leads to 32.
    const Change changes[]{
        { "a step in the session", [] (RootTest& t)
          { t.editSession ([] (Session& s) { s.current.tracks[9].steps[40].velocity = 3; }); } },
        { "a spare byte", [] (RootTest& t)
          { t.editSession ([] (Session& s) { s.current.tracks[15].steps[63].spare = 1; }); } },
        { "the session version", [] (RootTest& t) { t.processor->sessionVersion.fetch_add (1); } },
        { "the selected track", [] (RootTest& t) { t.processor->engine.selectedTrack.store (4); } },
        { "the visible steps",
          [] (RootTest& t) { t.editSession ([] (Session& s) { s.current.tracks[0].length = 20; }); } },
    };
    for (const auto& change : changes)
    {
        change.make (*this);
        EXPECT_EQ (tickAndSeeRepaints(), model) << change.name;
        // The second tick shows that the first one stored the values it compared, otherwise it
        // would redraw for ever.
        EXPECT_EQ (tickAndSeeRepaints(), nothing) << change.name << ", next tick";
    }
    EXPECT_EQ (root->lastSelectedTrack, 4);
    EXPECT_EQ (root->lastVisibleSteps, 32);
    EXPECT_EQ (root->lastSessionVersion, processor->sessionVersion.load());
    EXPECT_EQ (std::memcmp (&root->lastSnapshot, &processor->session->current, sizeof (Pattern)), 0);
}

TEST_F (RootTest, AChangeMadeOnlyInTheEditorsSnapshotIsReplacedByTheNextPull)
{
    root->view.snapshot.tracks[2].note = 99; // the next tick pulls the session's pattern again
    // The pull comes before the comparison, so the edited copy is overwritten before it could
    // count as a change.
    EXPECT_EQ (tickAndSeeRepaints(), nothing);
    EXPECT_EQ (root->view.snapshot.tracks[2].note, processor->session->current.tracks[2].note);
}

// engineTrack counts from 0 and may lie outside the tracks, while shown is the number in the
// title, counted from 1. An engine value of 16 is clamped to 15 and shown as 16.
struct ClampCase
{
    int engineTrack, shown;
};

class RootSelectedTrackTest : public RootTest, public ::testing::WithParamInterface<ClampCase>
{
};

// The tools title, drawn with the text it should hold in the same place, beside the surface's own
// paint.
TEST_P (RootSelectedTrackTest, ASelectedTrackOutsideTheTracksIsShownClamped)
{
    processor->engine.selectedTrack.store (GetParam().engineTrack);
    tick();
    EXPECT_EQ (root->lastSelectedTrack, GetParam().shown - 1);

    const juce::Rectangle<int> title (10, 568, 310, 22);
    const auto painted = paintImage (*root);
    const auto expected = drawnOnto (
        bareSurface(), { { "TRACK " + juce::String (GetParam().shown) + "  /  EUCLID + TOOLS",
                           uiFont (11.0f, juce::Font::bold), Palette::valueText, title.toFloat() } });
    EXPECT_EQ (differingPixels (painted, expected, title), 0);
}

// 15 is the last real track and 16 the first value past it, and both must give the same title.
INSTANTIATE_TEST_SUITE_P (Tracks, RootSelectedTrackTest,
                          ::testing::Values (ClampCase{ 0, 1 }, ClampCase{ 2, 3 }, ClampCase{ 15, 16 },
                                             ClampCase{ -1, 1 }, ClampCase{ -70000, 1 }, ClampCase{ 16, 16 },
                                             ClampCase{ 1000, 16 }));

TEST_F (RootTest, ATrackFlashFadesByAQuarterPerTickAndRepaintsOnlyWhileItMovesByMoreThanAHundredth)
{
    auto& counter = processor->engine.triggerCount[6];
    // A note is reported by a raised count. The tick compares it with the count it saw last, so no
    // event has to be passed between the threads.
    counter.store (counter.load() + 1);

    std::vector<float> levels;
    std::vector<bool> repaints;
    for (int t = 0; t < 16; ++t)
    {
        // Records false both for a tick without repaints and for one that repaints a different set
        // of areas.
        repaints.push_back (tickAndSeeRepaints() == gridAndList);
        levels.push_back (root->trackList.flash[6]);
    }

    float expected = 1.0f;
    // Tick 0 lights the flash at 1, and each later tick multiplies it by 0.75, so tick t holds
    // 0.75 to the power t up to tick 13.
    for (int t = 0; t < 14; ++t, expected *= 0.75f)
        EXPECT_NEAR (levels[(size_t)t], expected, 1.0e-6f) << "tick " << t;
    EXPECT_NEAR (levels[13], 0.0238f, 1.0e-4f);
    EXPECT_EQ (levels[14], 0.0f) << "0.0178 is below 0.02";
    EXPECT_EQ (levels[15], 0.0f);

    // Ticks 13 and 14 change the level by 0.0079 and 0.0059: no repaint of their own.
    const std::vector<bool> expectedRepaints{ true, true, true, true, true, true,  true,  true,
                                              true, true, true, true, true, false, false, false };
    EXPECT_EQ (repaints, expectedRepaints);
}

TEST_F (RootTest, ANewNoteLightsTheFlashAgainAtOnce)
{
    auto& counter = processor->engine.triggerCount[0];
    counter.store (counter.load() + 1);
    tick();
    tick();
    EXPECT_FLOAT_EQ (root->trackList.flash[0], 0.75f);
    // Several notes between two ticks give one flash at full level. The stored count jumps to the
    // newest value, so the other four do not light it again later.
    counter.store (counter.load() + 5);
    tick();
    EXPECT_FLOAT_EQ (root->trackList.flash[0], 1.0f);
    EXPECT_EQ (root->lastTriggerCount[0], counter.load());
}

struct VisibleCase
{
    int longest;
    int visible;
};

class RootVisibleStepsTest : public RootTest, public ::testing::WithParamInterface<VisibleCase>
{
};

TEST_P (RootVisibleStepsTest, TheLongestTrackChoosesSixteenThirtyTwoOrSixtyFourColumns)
{
    // Track 11 decides in the cases from 16 upwards. With 0 or 1 there, the other tracks are the
    // longest with 5 steps, which still fit into 16 columns.
    editSession (
        [] (Session& s)
        {
            for (auto& track : s.current.tracks)
                track.length = 5;
            // Lengths are stored in one byte, so 255 is the largest value that can turn up.
            s.current.tracks[11].length = static_cast<uint8_t> (GetParam().longest);
        });
    tick();
    EXPECT_EQ (root->view.visibleSteps, GetParam().visible);
    EXPECT_EQ (root->lastVisibleSteps, GetParam().visible);
}

INSTANTIATE_TEST_SUITE_P (Lengths, RootVisibleStepsTest,
                          ::testing::Values (VisibleCase{ 1, 16 }, VisibleCase{ 16, 16 },
                                             VisibleCase{ 17, 32 }, VisibleCase{ 32, 32 },
                                             VisibleCase{ 33, 64 }, VisibleCase{ 64, 64 },
                                             VisibleCase{ 0, 16 },     // a stored 0 still shows 16
                                             VisibleCase{ 255, 64 })); // and a corrupt length 64

//==============================================================================================
TEST_F (RootTest, AStatusShowsFor3500MillisecondsThenTheHelpReturns)
{
    struct StatusCase
    {
        const char* text;
        juce::uint32 age; // milliseconds since it was set; an age "before" now wraps round
        bool shown;
    };
    // The 3000 ms case leaves half a second for the test itself to run, while 3500 is already too
    // old, since the limit is not included. The age 0u - 100u wraps to 4294967196, which puts the
    // time stamp 100 ms ahead of now. The tick's unsigned difference is then huge and the status
    // stays hidden.
    const StatusCase cases[]{
        { "Velocities varied", 0, true },
        { "Record off", 3000, true },
        { "Record off", 3500, false },
        { "Record off", 60000, false },
        { "Scene 2", 0u - 100u, false }, // set in the future
        { "", 0, false },
    };
    for (const auto& c : cases)
    {
        root->view.setStatus (c.text);
        // Has to follow setStatus, which stamps the current time and would overwrite the age.
        root->view.statusTime = juce::Time::getMillisecondCounter() - c.age;
        tick();
        EXPECT_EQ (root->helpText, c.shown ? juce::String (c.text) : defaultHelp)
            << c.text << " at " << c.age;
    }
}

TEST_F (RootTest, SetStatusStampsTheTimeAndRepaintsNothingTheNextTickShowsIt)
{
    // Read before and after the call, so the stamp can be checked between two limits without a
    // fixed clock.
    const auto before = juce::Time::getMillisecondCounter();
    root->view.setStatus ("Every track cleared");
    EXPECT_GE (root->view.statusTime, before);
    EXPECT_LE (root->view.statusTime, juce::Time::getMillisecondCounter());
    EXPECT_EQ (rootRepaints->count(), 0);

    const auto first = tickAndSeeRepaints();
    EXPECT_TRUE (first.helpLine);
    EXPECT_EQ (root->helpText, "Every track cleared");
    EXPECT_EQ (tickAndSeeRepaints(), nothing) << "the same text again repaints nothing";
    // Looks at the whole surface, beyond the five areas of Repainted.
    EXPECT_EQ (rootRepaints->areas().size(), 0);
}

//==============================================================================================
struct PlayCase
{
    const char* name;
    bool standalone, sync, running, playing;
    bool message;
};

// Uses no editor fixture, because each case needs a processor built for its own kind of host.
class RootTogglePlayTest : public ::testing::TestWithParam<PlayCase>
{
};

TEST_P (RootTogglePlayTest, WarnsOnlyInAStoppedHostWithSyncOnAndAlwaysFlipsTheRunSwitch)
{
    const auto c = GetParam();
    // The AudioProcessor constructor copies this type into wrapperType, so it must be set before
    // the processor is made. It is put back to undefined straight afterwards, or processors made
    // later would take it over.
    juce::AudioProcessor::setTypeOfNextNewPlugin (c.standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                               : juce::AudioProcessor::wrapperType_VST3);
    StepwrightProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone, c.standalone);

    processor.setParameterValue (ParameterIds::sync, c.sync ? 1.0f : 0.0f);
    processor.engine.running.store (c.running);
    processor.engine.playing.store (c.playing);
    stwui::Root root (processor);
    root.togglePlay();

    // The switch flips in the warning case too, so the message does not hold the start back.
    EXPECT_EQ (processor.engine.running.load(), !c.running);
    EXPECT_EQ (root.view.status.isNotEmpty(), c.message);
    if (c.message)
    {
        EXPECT_EQ (root.view.status,
                   "SYNC is on: press play in your DAW (or switch SYNC off to run on its own)");
    }
}

// Only the first case warns: in a host, with sync on, and neither running nor playing. Each of the
// other cases changes at least one of these conditions.
INSTANTIATE_TEST_SUITE_P (
    Hosts, RootTogglePlayTest,
    ::testing::Values (PlayCase{ "host_sync_stopped", false, true, false, false, true },
                       PlayCase{ "host_sync_off", false, false, false, false, false },
                       PlayCase{ "host_sync_running", false, true, true, false, false },
                       PlayCase{ "host_sync_playing", false, true, false, true, false },
                       PlayCase{ "standalone_sync_stopped", true, true, false, false, false },
                       PlayCase{ "standalone_sync_off", true, false, true, true, false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================================
TEST_F (RootTest, LiveRootsHoldsEveryRootThatExists)
{
    // A reference to the list itself, so the later checks see Roots come and go.
    auto& roots = stwui::Root::liveRoots();
    ASSERT_EQ (roots.size(), 1);
    EXPECT_EQ (roots[0], root.get());
    {
        StepwrightProcessor other;
        stwui::Root second (other);
        ASSERT_EQ (roots.size(), 2);
        EXPECT_EQ (roots[1], &second);
    }
    ASSERT_EQ (roots.size(), 1);
    EXPECT_EQ (roots[0], root.get());
    // This test destroys root before the fixture does, so the counters have to be released here,
    // ahead of their components.
    laneViewRepaints.reset();
    trackListRepaints.reset();
    gridRepaints.reset();
    rootRepaints.reset();
    root.reset();
    EXPECT_TRUE (roots.isEmpty());
}

TEST_F (RootTest, ApplyLookSetsThePaletteAndRepaintsEveryOpenEditorWhole)
{
    StepwrightProcessor otherProcessor;
    StepwrightEditor otherEditor (otherProcessor);
    // The counters are declared after the editor they watch and are therefore destroyed before it.
    RepaintCounter editorRepaints (otherEditor);
    RepaintCounter otherRootRepaints (*otherEditor.root);
    resetCounts();

    // A static call that reaches the fixture's bare Root and the other editor alike, although they
    // belong to different processors.
    stwui::Root::applyLook (true);
    EXPECT_TRUE (Palette::dark);
    EXPECT_EQ (Palette::background.getARGB(), 0xff15171au);
    EXPECT_TRUE (rootRepaints->repainted (root->getLocalBounds())) << "a Root with no editor";
    EXPECT_TRUE (otherRootRepaints.repainted (otherEditor.root->getLocalBounds()));
    EXPECT_TRUE (editorRepaints.repainted (otherEditor.getLocalBounds()));

    stwui::Root::applyLook (false);
    EXPECT_FALSE (Palette::dark);
    EXPECT_EQ (Palette::background.getARGB(), 0xffe6e8ecu);
}

//==============================================================================================
class RootPaintTest : public RootTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (RootPaintTest, PaintsTheLogoTitlesAndHelpLineInThePaletteColours)
{
    // Set before anything is painted, since the surface and the expected texts below both read the
    // current colours.
    setPalette (GetParam());
    const auto image = paintImage (*root);
    EXPECT_EQ (image.getPixelAt (5, 5), Palette::background);
    EXPECT_EQ (image.getPixelAt (1275, 755), Palette::background);
    EXPECT_EQ (image.getPixelAt (14, 29), Palette::accent) << "the logo bar";
    EXPECT_EQ (image.getPixelAt (18, 29), Palette::background);

    // The logo words at 20 units, or smaller where the default typeface would make the pair wider
    // than 182 units with its gap of 0.26 of the height.
    auto logoFont = uiFont (20.0f, juce::Font::bold);
    // Holds the font by reference, so it measures at whatever height the font has when it is
    // called.
    auto lineWidth = [&logoFont]
    {
        return textWidth (logoFont, "CORVANE") + 0.26f * logoFont.getHeight() +
               textWidth (logoFont, "SEQUENCER");
    };
    // The gap scales with the height as well, so one proportional step is enough: a pair 200 units
    // wide would go from height 20 to 20 * 182 / 200 = 18.2.
    if (lineWidth() > 182.0f)
        logoFont.setHeight (logoFont.getHeight() * 182.0f / lineWidth());
    const float first = textWidth (logoFont, "CORVANE");
    // The first word starts at x 24, and at height 20 the gap after it is 5.2 units.
    const float second = 24.0f + first + 0.26f * logoFont.getHeight();

    const auto dim = Palette::dimText;
    const auto subtitleFont = uiFont (9.5f, juce::Font::bold);
    const auto left = juce::Justification::centredLeft;
    const TextRule texts[]{
        { "CORVANE", logoFont, Palette::text, { 24.0f, 8.0f, first + 4.0f, 30.0f } },
        { "SEQUENCER",
          logoFont,
          Palette::accent,
          { second, 8.0f, textWidth (logoFont, "SEQUENCER") + 4.0f, 30.0f } },
        { "16-TRACK STEP SEQUENCER", subtitleFont, dim, { 24.0f, 34.0f, 186.0f, 12.0f } },
        { "SCENES", subtitleFont, dim, { 334.0f, 54.0f, 60.0f, 22.0f } },
        { "TRACK 1  /  EUCLID + TOOLS",
          uiFont (11.0f, juce::Font::bold),
          Palette::valueText,
          { 10.0f, 568.0f, 310.0f, 22.0f } },
        { defaultHelp,
          uiFont (11.5f, juce::Font::plain),
          dim,
          { 10.0f, 736.0f, 1260.0f, 18.0f },
          left,
          true },
    };
    // All texts go into one image before anything is compared, because boxes overlap: the logo
    // words reach down to y 38 and the subtitle starts at y 34. Separate images would lack the
    // neighbour's ink there.
    auto expected = bareSurface();
    for (const auto& text : texts)
        expected = drawnOnto (expected, { text });
    for (const auto& text : texts)
        EXPECT_EQ (differingPixels (image, expected, text.box.getSmallestIntegerContainer()), 0) << text.text;

    // Whatever the typeface, the two words end within their line of 182 units, left of PLAY.
    int rightmostInk = 0;
    // Stops above y 34, where the subtitle begins, and at x 211. The limit of 208 checked below
    // thus leaves three columns in which an overrun would be seen.
    for (int y = 8; y < 34; ++y)
        for (int x = 20; x < 212; ++x)
            if (image.getPixelAt (x, y) != Palette::background)
                rightmostInk = std::max (rightmostInk, x);
    EXPECT_LE (rightmostInk, 24 + 182 + 2);
}

INSTANTIATE_TEST_SUITE_P (Looks, RootPaintTest, ::testing::Values (false, true));

TEST_F (RootTest, EachColumnTitleIsCentredOverItsColumn)
{
    const auto image = paintImage (*root);
    const auto font = uiFont (9.5f, juce::Font::bold);
    const char* const titles[]{ "TRK", "NOTE", "CH", "LEN", "SPEED", "DIR", "KEY", "M", "S" };
    // Stops the build when a column is added or removed without its title.
    static_assert (std::size (titles) == stwui::trackColumnCount);
    auto expected = bareSurface();
    for (int i = 0; i < stwui::trackColumnCount; ++i)
    {
        // The bounds need one entry more than there are columns, as the last column reads its
        // right edge from index i + 1.
        const int x = stwui::trackColumnBounds[(size_t)i], next = stwui::trackColumnBounds[(size_t)i + 1];
        // The box ends at next + 9 and the following one starts at next + 11, so neighbouring
        // titles stay two units apart.
        const juce::Rectangle<int> box (x + 11, 58, next - x - 2, 26);
        expected = drawnOnto (
            expected, { { titles[i], font, Palette::dimText, box.toFloat(), juce::Justification::centred } });
        // The track list covers the box's last two rows from y 82.
        EXPECT_EQ (differingPixels (image, expected, box.withBottom (82)), 0) << titles[i];
    }
}

TEST_F (RootTest, ALongHelpTextIsShortenedWithAnEllipsisInsideItsLine)
{
    // 80 copies of 25 characters make 2000, far more than fit into 1260 units at this font size.
    const auto text = juce::String::repeatedString ("A very long status text. ", 80);
    root->view.setStatus (text);
    tick();
    const auto image = paintImage (*root);
    const juce::Rectangle<int> line (10, 736, 1260, 18);
    const auto expected =
        drawnOnto (bareSurface(), { { text, uiFont (11.5f, juce::Font::plain), Palette::dimText,
                                      line.toFloat(), juce::Justification::centredLeft, true } });
    EXPECT_EQ (differingPixels (image, expected, line), 0);
    EXPECT_EQ (differingPixels (image, bareSurface(), { 1270, 730, 10, 30 }), 0) << "nothing beyond x 1270";
}

//==============================================================================================
// A component of the surface with a help text, standing in for a control.
struct HelpTarget : juce::Component
{
    // The tick finds the help text through this property, so any component can offer one without a
    // special base class. An empty text counts as none.
    explicit HelpTarget (const juce::String& help) { getProperties().set ("help", help); }
};

class RootHelpTest : public EditorFixture
{
};

TEST_F (RootHelpTest, TheHelpLineShowsTheHelpOfTheComponentUnderTheMouseOfThisSurfaceOnly)
{
    StepwrightEditor editor (*processor);
    // The surface does not own children added this way. Declared after the editor, the targets are
    // destroyed first and take themselves out of their parent.
    HelpTarget target ("Start and stop.");
    HelpTarget silent ("");
    // Children added later lie in front, so the mouse finds these targets even where the surface
    // has controls of its own.
    editor.root->addAndMakeVisible (target);
    editor.root->addAndMakeVisible (silent);
    target.setBounds (214, 10, 58, 38);
    silent.setBounds (400, 10, 50, 38);
    editortest::HeadlessWindow window (editor);

    StepwrightProcessor otherProcessor;
    StepwrightEditor other (otherProcessor);
    HelpTarget otherTarget ("Another editor's control.");
    other.root->addAndMakeVisible (otherTarget);
    // The same place as the first target, so only the owning surface tells the two apart.
    otherTarget.setBounds (214, 10, 58, 38);
    editortest::HeadlessWindow otherWindow (other);

    struct HoverCase
    {
        editortest::HeadlessWindow* window;
        juce::Point<float> position;
        juce::String expected;
    };
    // The first position comes again at the end, to show that the help returns after the mouse has
    // been over another window.
    const HoverCase cases[]{
        { &window, { 240.0f, 30.0f }, "Start and stop." },
        { &window,
          { 700.0f, 300.0f },
          "Click a step to switch it on or off, drag to paint. Each row loops at its own LEN. The lane below "
          "edits the selected row." },
        { &window,
          { 800.0f, 650.0f },
          "Drag across the bars to draw values for the selected track. Pick what to edit with the tabs "
          "above." },
        { &window, { 5.0f, 5.0f }, defaultHelp },         // the surface's own background
        { &window, { 420.0f, 30.0f }, defaultHelp },      // a child with an empty help text
        { &otherWindow, { 240.0f, 30.0f }, defaultHelp }, // a control of another editor
        { &window, { 240.0f, 30.0f }, "Start and stop." },
    };
    for (const auto& c : cases)
    {
        c.window->moveMouseTo (c.position);
        // Only the first editor ticks in this loop, also while the mouse is over the other window.
        editor.root->timerCallback();
        EXPECT_EQ (editor.root->helpText, c.expected) << c.position.toString();
    }

    otherWindow.moveMouseTo ({ 240.0f, 30.0f });
    other.root->timerCallback();
    EXPECT_EQ (other.root->helpText, "Another editor's control.");
    // Puts the mouse back over a control with help, so that the status below has something to win
    // against.
    window.moveMouseTo ({ 240.0f, 30.0f });

    editor.root->view.setStatus ("Record off");
    editor.root->timerCallback();
    EXPECT_EQ (editor.root->helpText, "Record off") << "a status wins over the help";
}
} // namespace
