/*
 * Drives the editor's Val, Tog, Pick and KeyStrip controls by calling their mouse handlers with
 * constructed events, then checks the value written, the text or mask shown, the pixels painted
 * and the number of repaints asked for. Val and Pick are bound through callbacks to plain members,
 * so a test can change the value behind the control's back and see when the control reads it.
 * KeyStrip works on a real processor instead, through its parameters and the session's custom
 * mask. Outside the Root a control learns of an outside change when refresh() is called; inside
 * it, the fixture's tick() does that. Tests that paint a lone control call setPalette (false)
 * first, because the expected colours are read from the shared Palette. The last test needs a
 * display, as it opens a real popup menu.
 */
#include "EditorTestSupport.h"

#include "core/CustomScaleMask.h"
#include "core/MusicTables.h"
#include "core/Parameters.h"
#include "editor/Controls.h"

#include <vector>

namespace
{
using editortest::EditorFixture;
using editortest::mouseEvent;
using editortest::paintImage;
using editortest::pixelAt;
using editortest::RepaintCounter;

// A Val bound to a plain float, with a visible format, counting its writes.
struct BoundVal
{
    // The callbacks capture this, so the object must stay where it was built; the Component inside
    // it cannot be copied, which rules out an accidental copy with callbacks into the old object.
    // The getter reads value directly, so assigning to value imitates a change from outside and
    // leaves writes untouched.
    BoundVal (float minimum, float maximum, float defaultValue, float initial)
        : value (initial)
        , val (
              "TEST", minimum, maximum, defaultValue, [this] { return value; },
              [this] (float v)
              {
                  // The value is stored as it arrives, without clamping, so a result that ends at
                  // a limit shows the Val's own clamping and not the binding's.
                  value = v;
                  ++writes;
              },
              [] (float v) { return juce::String (v, 3); }, "A test value.")
    {
        // Several tests depend on this size: less the one pixel margin it leaves a face of 58 x
        // 36.
        val.setBounds (0, 0, 60, 38);
    }

    // Declared before val so that it is initialised before the control whose getter reads it
    // exists.
    float value;
    int writes = 0;
    stwui::Val val;
};

// The Root owns the controls as components and refreshes them as Refreshables: deleting one
// through either base must run the whole destructor.
static_assert (std::has_virtual_destructor_v<stwui::Refreshable>);
static_assert (std::has_virtual_destructor_v<juce::Component>);
// Ties the four controls to the base checked above: a virtual destructor in Refreshable makes
// theirs virtual too.
static_assert (std::is_base_of_v<stwui::Refreshable, stwui::Val> &&
               std::is_base_of_v<stwui::Refreshable, stwui::Tog> &&
               std::is_base_of_v<stwui::Refreshable, stwui::Pick> &&
               std::is_base_of_v<stwui::Refreshable, stwui::KeyStrip>);

//==============================================================================================
struct DragCase
{
    // The range sets the speed as well as the limits: 0 to 100 moves 100 / 150 = 0.667 a pixel,
    // and 100 / 600 = 0.167 with shift.
    float minimum, maximum, start;
    int dy; // pixels, positive downwards
    bool shift;
    float expected;
};

class ValDragTest : public ::testing::TestWithParam<DragCase>
{
};

TEST_P (ValDragTest, MovesFromTheValueAtMouseDownByTheRangeOver150PixelsOr600WithShift)
{
    const auto c = GetParam();
    BoundVal bound (c.minimum, c.maximum, c.minimum, c.start);
    const juce::Point<float> down (30.0f, 20.0f);
    bound.val.mouseDown (mouseEvent (bound.val, down));
    // If the drag added to the current value, the first case would clamp to 0 instead of reaching
    // 50.667. A host or another control may write the value in the middle of a drag, and the
    // gesture must not jump.
    bound.value = -1000.0f; // the drag starts from the value at mouse down, not from later writes

    const auto mods =
        c.shift
            ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier)
            : juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The event carries both the present position and the press position, so the distance is the
    // total since the press and not the step since the last event.
    bound.val.mouseDrag (
        mouseEvent (bound.val, down.translated (0.0f, static_cast<float> (c.dy)), down, mods));
    EXPECT_NEAR (bound.value, c.expected, 1.0e-4f);
    EXPECT_EQ (bound.val.text, juce::String (bound.value, 3)) << "the drag refreshes the shown text";
}

// The 0.02 floor takes over for small ranges: 2 / 150 is 0.013, so ten pixels up give 10 * 0.02 =
// 0.2 and 1 becomes 1.2. With shift the limit is a range of 12, as 12 / 600 = 0.02, so a range of
// 10 also moves 0.2 in ten pixels. The clamped cases overshoot widely: 400 pixels over 40 to 240
// would add 533.
INSTANTIATE_TEST_SUITE_P (
    Steps, ValDragTest,
    ::testing::Values (DragCase{ 0, 100, 50, -1, false, 50.0f + 100.0f / 150.0f }, // 0.667 per pixel
                       DragCase{ 0, 100, 50, 3, false, 50.0f - 3.0f * 100.0f / 150.0f },
                       DragCase{ 0, 100, 50, -1, true, 50.0f + 100.0f / 600.0f }, // 0.1667 with shift
                       DragCase{ 0, 2, 1, -10, false, 1.2f },                     // below 3: 0.02 floor
                       DragCase{ 0, 10, 5, -10, true, 5.2f },                     // below 12 with shift
                       DragCase{ 0, 100, 0, -150, false, 100.0f },                // 150 pixels: the range
                       DragCase{ 40, 240, 124, -400, false, 240.0f },             // clamped at the top
                       DragCase{ -24, 24, 0, 500, false, -24.0f },                // and at the bottom
                       DragCase{ 0, 100, 50, 0, false, 50.0f }));

struct WheelCase
{
    // The sign of deltaY gives the direction and its size is ignored: 0.1 and 5.0 both take 50 to
    // 51.
    float deltaY, start, expected;
};

class ValWheelTest : public ::testing::TestWithParam<WheelCase>
{
};

TEST_P (ValWheelTest, MovesOneUnitPerNotchAndCountsAZeroDeltaAsDown)
{
    const auto c = GetParam();
    BoundVal bound (0.0f, 100.0f, 0.0f, c.start);
    juce::MouseWheelDetails wheel{};
    wheel.deltaY = c.deltaY;
    // A sideways movement is present in every case, so the zero deltaY case also shows that deltaX
    // does not decide the direction: 50 still goes down to 49.
    wheel.deltaX = 0.3f;
    wheel.isReversed = true; // not consulted
    bound.val.mouseWheelMove (mouseEvent (bound.val, { 10.0f, 10.0f }), wheel);
    EXPECT_FLOAT_EQ (bound.value, c.expected);
    EXPECT_EQ (bound.val.text, juce::String (c.expected, 3));
}

// Clamping follows the step, so 99.5 + 1 stops at 100 and 0.5 - 1 at 0. From 180 one notch up
// lands on 100, not on 181.
INSTANTIATE_TEST_SUITE_P (Notches, ValWheelTest,
                          ::testing::Values (WheelCase{ 0.1f, 50.0f, 51.0f }, WheelCase{ 5.0f, 50.0f, 51.0f },
                                             WheelCase{ -0.1f, 50.0f, 49.0f },
                                             WheelCase{ 0.0f, 50.0f, 49.0f },
                                             WheelCase{ 1.0f, 99.5f, 100.0f }, WheelCase{ -1.0f, 0.5f, 0.0f },
                                             // a value shown outside the range is clamped by the next step
                                             WheelCase{ 1.0f, 180.0f, 100.0f }));

TEST (ValTest, DoubleClickWritesTheDefaultWhateverIsShown)
{
    // The default, 124, differs from both limits and from the initial value, so reaching it can't
    // be mistaken for clamping or for no change.
    BoundVal bound (40.0f, 240.0f, 124.0f, 98.5f);
    bound.val.refresh();
    EXPECT_EQ (bound.val.text, "98.500");

    bound.val.mouseDoubleClick (mouseEvent (bound.val, { 10.0f, 10.0f }, {}, 2));
    EXPECT_EQ (bound.value, 124.0f);
    // One write per double click matters where the setter reaches a host parameter, since each
    // write there is a change the host can see.
    EXPECT_EQ (bound.writes, 1);
    EXPECT_EQ (bound.val.text, "124.000");
}

// The comparison is made on the formatted text, not on the float. Refreshing runs over and over,
// so a repaint for an invisible difference would redraw the control for nothing.
TEST (ValTest, RefreshRepaintsOnlyWhenTheShownTextChanges)
{
    BoundVal bound (0.0f, 100.0f, 0.0f, 10.0f);
    RepaintCounter repaints (bound.val);

    bound.val.refresh();
    // The first refresh counts as a change because the control has not yet taken its text from the
    // getter.
    EXPECT_EQ (repaints.count(), 1);
    bound.val.refresh();
    bound.value = 10.0001f; // formats to the same text
    bound.val.refresh();
    EXPECT_EQ (repaints.count(), 1);

    // With three decimals 11 formats to "11.000", unlike the "10.000" on screen, so this change
    // must cost exactly one more repaint.
    bound.value = 11.0f;
    bound.val.refresh();
    EXPECT_EQ (repaints.count(), 2);
    EXPECT_EQ (bound.writes, 0) << "refresh only reads";
}

TEST (ValTest, PaintsTheFaceInsideAOnePixelMarginWithNoOutline)
{
    setPalette (false);
    BoundVal bound (0.0f, 100.0f, 0.0f, 10.0f);
    bound.val.refresh();
    const auto image = paintImage (bound.val);

    // Alpha 0 means that nothing was painted there: the image starts out transparent, so the
    // margin lets whatever lies behind the control show through.
    EXPECT_EQ (pixelAt (image, 0, 19).getAlpha(), 0) << "the outer pixel ring stays empty";
    EXPECT_EQ (pixelAt (image, 59, 19).getAlpha(), 0);
    EXPECT_EQ (pixelAt (image, 2, 19), Palette::face);

    // The value text is drawn in valueText in the lower 58 %, the caption in dimText above it.
    auto hasColourNear = [&image] (juce::Rectangle<int> area, juce::Colour colour)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // Glyph edges are blended with the face, so an exact match could miss thin text;
                // 40 a channel allows for that. Plain face pixels are excluded because they might
                // lie within the tolerance of the colour sought.
                if (std::abs (p.getRed() - colour.getRed()) < 40 &&
                    std::abs (p.getGreen() - colour.getGreen()) < 40 &&
                    std::abs (p.getBlue() - colour.getBlue()) < 40 && p != Palette::face)
                    return true;
            }
        return false;
    };
    // The caption takes 0.42 * 36 = 15.12 pixels from y = 1, so the two texts meet at about y =
    // 16.1. The areas searched cover rows 17 to 36 and 1 to 15, leaving out row 16, which both
    // boxes share.
    EXPECT_TRUE (hasColourNear ({ 1, 17, 58, 20 }, Palette::valueText));
    EXPECT_FALSE (hasColourNear ({ 1, 1, 58, 15 }, Palette::valueText));
    EXPECT_TRUE (hasColourNear ({ 1, 1, 58, 15 }, Palette::dimText));
}

//==============================================================================================
struct TogFaceCase
{
    bool on, redWhenOn, pressed;
    // A function rather than a colour, because the parameter list is built before the test body
    // has called setPalette; the colour must be read after that call.
    juce::Colour (*expected)();
};

class TogPaintTest : public ::testing::TestWithParam<TogFaceCase>
{
};

TEST_P (TogPaintTest, FaceColourFollowsLitRedAndPressed)
{
    setPalette (false);
    const auto c = GetParam();
    stwui::Tog tog ("PLAY", "help");
    tog.setBounds (0, 0, 58, 38);
    tog.on = c.on;
    tog.redWhenOn = c.redWhenOn;
    tog.pressed = c.pressed;
    const auto image = paintImage (tog);
    // Three pixels in from the left edge is inside the face but clear of the centred label, so the
    // colour read is the pure face.
    EXPECT_EQ (pixelAt (image, 3, 19), c.expected());
    EXPECT_EQ (pixelAt (image, 0, 0).getAlpha(), 0);
}

// Red matters while the Tog is lit, and the pressed shade while it is unlit: a lit Tog looks the
// same pressed or not.
INSTANTIATE_TEST_SUITE_P (
    Faces, TogPaintTest,
    ::testing::Values (TogFaceCase{ false, false, false, [] { return Palette::face; } },
                       TogFaceCase{ false, true, false, [] { return Palette::face; } },
                       TogFaceCase{ true, false, false, [] { return Palette::accent; } },
                       TogFaceCase{ true, true, false, [] { return Palette::red; } },
                       TogFaceCase{ false, false, true, [] { return Palette::face.darker (0.1f); } },
                       TogFaceCase{ true, false, true, [] { return Palette::accent; } }, // lit: no shading
                       TogFaceCase{ true, true, true, [] { return Palette::red; } }));

TEST (TogTest, DarkerByATenthDividesEachChannelBy1Point1)
{
    setPalette (false); // face 0xffffffff
    // 255 / 1.1 is 231.8, cut down to 231 = 0xe7. Alpha is left alone, so the shaded face stays
    // opaque.
    EXPECT_EQ (Palette::face.darker (0.1f), juce::Colour (0xffe7e7e7));
}

TEST (TogTest, ATogWithoutOnClickStillShadesWhilePressed)
{
    setPalette (false);
    stwui::Tog tog ("CLEAR ALL", "help");
    tog.setBounds (0, 0, 94, 22);
    RepaintCounter repaints (tog);

    // onClick is left unset here, so the press must check for an empty callback before calling it;
    // calling an empty std::function throws.
    tog.mouseDown (mouseEvent (tog, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (tog.pressed);
    EXPECT_EQ (pixelAt (paintImage (tog), 3, 11), Palette::face.darker (0.1f));
    tog.mouseUp (mouseEvent (tog, { 10.0f, 10.0f }));
    EXPECT_FALSE (tog.pressed);
    EXPECT_EQ (pixelAt (paintImage (tog), 3, 11), Palette::face);
    // One repaint for the press and one for the release; without the second the shade would stay
    // on screen after the button is let go.
    EXPECT_EQ (repaints.count(), 2);
}

TEST (TogTest, OnClickRunsOnThePressWithTheEventForAnyButton)
{
    stwui::Tog tog ("1", "help");
    tog.setBounds (0, 0, 54, 22);
    std::vector<bool> rightClicks;
    // The event is handed on whole so that the action can tell the buttons apart, as a left and a
    // right click may mean different things on the same Tog.
    tog.onClick = [&] (const juce::MouseEvent& e)
    {
        EXPECT_TRUE (tog.pressed) << "shaded before the action runs";
        rightClicks.push_back (e.mods.isRightButtonDown());
    };
    tog.mouseDown (mouseEvent (tog, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    tog.mouseUp (mouseEvent (tog, { 5.0f, 5.0f }));
    tog.mouseDown (mouseEvent (tog, { 5.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier));
    // Two presses and one release give two entries, so the action belongs to the press and the
    // release adds none.
    EXPECT_EQ (rightClicks, (std::vector<bool>{ false, true }));
}

TEST (TogTest, RefreshTakesStateAndLabelFromItsCallbacksAndRepaintsOnlyOnChange)
{
    stwui::Tog tog ("", "help");
    tog.setBounds (0, 0, 62, 22);
    RepaintCounter repaints (tog);

    // Both callbacks are optional: with neither set, refresh keeps the label and the unlit state
    // and asks for no repaint.
    tog.refresh(); // no callbacks: never lit, fixed label
    EXPECT_FALSE (tog.on);
    EXPECT_EQ (repaints.count(), 0);

    bool lit = true;
    juce::String label = "DARK";
    tog.isOn = [&] { return lit; };
    tog.getLabel = [&] { return label; };
    // State and label change together here but cost a single repaint, as the comparison covers
    // both before asking.
    tog.refresh();
    EXPECT_TRUE (tog.on);
    EXPECT_EQ (tog.label, "DARK");
    EXPECT_EQ (repaints.count(), 1);
    tog.refresh();
    EXPECT_EQ (repaints.count(), 1);

    label = "LIGHT";
    tog.refresh();
    EXPECT_EQ (tog.label, "LIGHT");
    lit = false;
    tog.refresh();
    EXPECT_FALSE (tog.on);
    // The new label and the light going out came in separate refreshes, so they add one repaint
    // each to the first.
    EXPECT_EQ (repaints.count(), 3);
}

//==============================================================================================
struct BoundPick
{
    // The list is handed out by value at each call and the index without a range check, so tests
    // can change either between refreshes or start with an index outside the list.
    explicit BoundPick (juce::StringArray list, int initial = 0)
        : choices (std::move (list))
        , index (initial)
        , pick (
              "SOUND", [this] { return choices; }, [this] { return index; }, [this] (int i) { index = i; },
              "A test picker.")
    {
        pick.setBounds (0, 0, 76, 40);
    }

    juce::StringArray choices;
    int index;
    stwui::Pick pick;
};

//==============================================================================================
// Each control's texts: the control painted with its texts taken away, then the texts drawn onto
// that as its paint rule gives them (text, font, colour, box, placing), must give the control's
// own paint pixel for pixel.
TEST (ControlTextsTest, EachControlDrawsItsTextsInItsFontColourAndBox)
{
    setPalette (false);
    const auto caption = uiFont (9.5f, juce::Font::bold);
    const auto bottom = juce::Justification::centredBottom, centred = juce::Justification::centred;
    auto expectTexts = [] (juce::Component& control, std::function<void()> takeTextsAway,
                           std::initializer_list<editortest::TextRule> texts, const char* name)
    {
        // The order matters: the full paint is taken before the texts are cleared, and no refresh
        // may follow, since it would fetch the texts again and the second image would no longer be
        // bare.
        const auto painted = paintImage (control);
        takeTextsAway();
        const auto expected = editortest::drawnOnto (paintImage (control), texts);
        EXPECT_EQ (editortest::differingPixels (painted, expected, painted.getBounds()), 0) << name;
    };

    BoundVal bound (0.0f, 100.0f, 0.0f, 10.0f); // 60 x 38: inner 58 x 36, caption 42 % of it
    bound.val.refresh();
    const juce::Rectangle<float> valInner (1.0f, 1.0f, 58.0f, 36.0f);
    expectTexts (
        bound.val, [&] { bound.val.label = bound.val.text = {}; },
        { { "TEST", caption, Palette::dimText, valInner.withHeight (0.42f * 36.0f), bottom },
          { "10.000", uiFont (13.0f, juce::Font::bold), Palette::valueText,
            valInner.withTrimmedTop (0.42f * 36.0f), centred } },
        "Val");

    BoundPick picked ({ "Kick", "A sound name far too long for its box" }, 1); // 76 x 40
    picked.pick.refresh();
    const juce::Rectangle<float> pickInner (1.0f, 1.0f, 74.0f, 38.0f);
    // The choice text gets a narrower box than the caption: x 4 to 72 inside a face from 1 to 75,
    // so three pixels stay free at either side even when a long name is shortened.
    const auto choiceBox = pickInner.withTrimmedTop (0.42f * 38.0f).withX (4.0f).withWidth (68.0f);
    expectTexts (
        picked.pick, [&] { picked.pick.label = picked.pick.text = {}; },
        { { "SOUND", caption, Palette::dimText, pickInner.withHeight (0.42f * 38.0f), bottom },
          { "A sound name far too long for its box", uiFont (12.0f, juce::Font::bold), Palette::text,
            choiceBox, centred, true } },
        "Pick, shortened with an ellipsis");

    struct TogCase
    {
        bool on, redWhenOn;
        juce::Colour label;
    };
    // A lit label is white whether the face is accent or red; an unlit one takes the palette's
    // text colour.
    for (const auto& c :
         { TogCase{ false, false, Palette::text }, TogCase{ true, false, juce::Colours::white },
           TogCase{ true, true, juce::Colours::white } })
    {
        stwui::Tog tog ("PLAY", "help");
        tog.setBounds (0, 0, 58, 38);
        tog.on = c.on;
        tog.redWhenOn = c.redWhenOn;
        expectTexts (
            tog, [&] { tog.label = {}; },
            { { "PLAY", uiFont (11.0f, juce::Font::bold), c.label, { 1.0f, 1.0f, 56.0f, 36.0f }, centred } },
            c.on ? "Tog on" : "Tog off");
    }
}

struct MenuItem
{
    int id;
    juce::String text;
    bool ticked;
    // Lets whole menus be compared as vectors, so a missing, extra or reordered item fails as well
    // as a wrong tick.
    bool operator== (const MenuItem& other) const
    {
        return id == other.id && text == other.text && ticked == other.ticked;
    }
};

std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // A non-fatal check is required in this helper: the ASSERT macros return without a value
        // and can't be used in a function that returns a vector.
        EXPECT_TRUE (item.isEnabled);
        items.push_back ({ item.itemID, item.text, item.isTicked });
    }
    return items;
}

TEST (PickTest, TheMenuLeavesOutEmptyChoicesAndKeepsEveryIdAtItsIndexPlusOne)
{
    // Choice 4, "Hat", must get id 5 although it is the third item shown. Numbering the visible
    // items instead would give it 3, and id - 1 would then select the empty choice 2. The offset
    // of one is needed because a PopupMenu reports 0 when it is dismissed.
    BoundPick bound ({ "Kick", "Snare", "", "", "Hat", "Clap" }, 4);
    const auto items = itemsOf (bound.pick.makeMenu());
    EXPECT_EQ (items,
               (std::vector<MenuItem>{
                   { 1, "Kick", false }, { 2, "Snare", false }, { 5, "Hat", true }, { 6, "Clap", false } }));
}

TEST (PickTest, AnEmptyListGivesAnEmptyMenuAndAnEmptyText)
{
    // With no entries there is no nearest end to clamp to, so an index of 3 must give an empty
    // text without touching the list.
    BoundPick bound ({}, 3);
    EXPECT_TRUE (itemsOf (bound.pick.makeMenu()).empty());
    bound.pick.refresh();
    EXPECT_EQ (bound.pick.text, "");
}

struct PickIndexCase
{
    int index;
    const char* shown;
};

class PickRefreshTest : public ::testing::TestWithParam<PickIndexCase>
{
};

// The index comes from outside the control and can be any int: -4 shows the first entry, and 3 or
// 200 the last of the three.
TEST_P (PickRefreshTest, AnIndexOutsideTheListShowsTheNearestEnd)
{
    BoundPick bound ({ "Even", "Fade out", "Build up" }, GetParam().index);
    bound.pick.refresh();
    EXPECT_EQ (bound.pick.text, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P (Indexes, PickRefreshTest,
                          ::testing::Values (PickIndexCase{ 0, "Even" }, PickIndexCase{ 2, "Build up" },
                                             PickIndexCase{ -4, "Even" }, PickIndexCase{ 3, "Build up" },
                                             PickIndexCase{ 200, "Build up" }));

TEST (PickTest, RefreshReadsTheListAfreshAndRepaintsOnlyOnChange)
{
    BoundPick bound ({ "Classic", "Tight" }, 1);
    RepaintCounter repaints (bound.pick);
    bound.pick.refresh();
    bound.pick.refresh();
    EXPECT_EQ (repaints.count(), 1);
    // The index stays at 1 while the name under it changes, so a Pick that compared indexes alone
    // would go on showing "Tight".
    bound.choices.set (1, "Loose");
    bound.pick.refresh();
    EXPECT_EQ (bound.pick.text, "Loose");
    EXPECT_EQ (repaints.count(), 2);
}

//==============================================================================================
class KeyStripTest : public EditorFixture
{
protected:
    KeyStripTest()
        : view (*processor)
        , strip (&view)
    {
        // 132 pixels give twelve keys of 11 pixels each, the width clickKey and the paint test
        // count with.
        strip.setBounds (0, 0, 132, 38);
    }

    void setScale (int scale, int root = 0)
    {
        // Parameters are written here without the session lock, which must not be held during a
        // parameter write.
        processor->setParameterValue (ParameterIds::scale, static_cast<float> (scale));
        processor->setParameterValue (ParameterIds::root, static_cast<float> (root));
    }

    void setCustomMask (uint16_t mask)
    {
        // The mask is part of the session, which the audio thread shares, so it is stored under
        // the lock. The lock ends with this function; a SpinLock is not re-entrant, so callers
        // must not hold it already.
        const juce::SpinLock::ScopedLockType lock (processor->engine.sessionLock);
        storeCustomScaleMask (*processor->session, mask);
    }

    uint16_t customMask() const { return loadCustomScaleMask (*processor->session); }

    void clickKey (int key)
    {
        // Aims at the middle of the key: key 5 gives 5.5 * 11 = 60.5. At y 20 black and white keys
        // are both drawn, so one height serves all twelve.
        const float x = (static_cast<float> (key) + 0.5f) * 11.0f;
        strip.mouseDown (mouseEvent (strip, { x, 20.0f }, juce::ModifierKeys::leftButtonModifier));
    }

    ViewState view;
    stwui::KeyStrip strip;
};

struct KeyClickCase
{
    int scale;
    // The mask stored before the click. With a built-in scale selected it must be replaced, not
    // edited: the first case ends as 0x0AB7, with no trace of 0x0123.
    uint16_t customBefore;
    int key;
    uint16_t storedMask;
};

class KeyStripClickTest : public KeyStripTest, public ::testing::WithParamInterface<KeyClickCase>
{
};

TEST_P (KeyStripClickTest, AClickFlipsTheKeyOfTheShownMaskKeepsTheRootAndSelectsCustom)
{
    const auto c = GetParam();
    // A root other than 0 shows that bits count from the root: key 1 flips bit 1 here, not the bit
    // of the note G sharp.
    setScale (c.scale, 7);
    setCustomMask (c.customBefore);
    strip.refresh();

    clickKey (c.key);
    EXPECT_EQ (customMask(), c.storedMask);
    EXPECT_EQ (juce::roundToInt (processor->getParameterValue (ParameterIds::scale)), customScaleIndex);
    EXPECT_EQ (strip.mask, c.storedMask & 0x0fff) << "shown at once";
}

// Major is 0x0AB5, bits 0, 2, 4, 5, 7, 9 and 11: key 1 adds 0x002 and key 2 takes away 0x004. An
// empty custom mask is edited as the 0x0FFF it is shown as, so key 5 leaves 0x0FDF. Bit 0 stays
// set after a click on the root key, and is set if it was missing, as 0x0F0 becoming 0x0F1 shows.
INSTANTIATE_TEST_SUITE_P (
    Clicks, KeyStripClickTest,
    ::testing::Values (KeyClickCase{ 1, 0x0123, 1, 0x0AB7 },  // Major + key 1
                       KeyClickCase{ 1, 0x0123, 0, 0x0AB5 },  // the root key changes no bit
                       KeyClickCase{ 1, 0x0123, 2, 0x0AB1 },  // a scale note goes out
                       KeyClickCase{ 13, 0x0000, 5, 0x0FDF }, // empty custom: shown as twelve keys
                       KeyClickCase{ 13, 0x0000, 11, 0x07FF },
                       KeyClickCase{ 13, 0xF0F0, 0, 0x00F1 },   // bits above 11 are not shown or kept
                       KeyClickCase{ 0, 0x0AB5, 11, 0x07FF })); // chromatic

struct KeyMaskCase
{
    float scale;
    uint16_t custom;
    uint16_t shown;
};

class KeyStripRefreshTest : public KeyStripTest, public ::testing::WithParamInterface<KeyMaskCase>
{
};

TEST_P (KeyStripRefreshTest, ShowsTheScaleMaskOrTheCustomOneAndAllTwelveForAnEmptyMask)
{
    const auto c = GetParam();
    processor->setParameterValue (ParameterIds::scale, c.scale);
    setCustomMask (c.custom);
    strip.refresh();
    EXPECT_EQ (strip.mask, c.shown);
}

// The bits above 11 are dropped before the test for emptiness: 0xF000 has no key left and shows
// all twelve, while 0xF00F shows the lowest four.
INSTANTIATE_TEST_SUITE_P (Masks, KeyStripRefreshTest,
                          ::testing::Values (KeyMaskCase{ 1.0f, 0x0001, 0x0AB5 },
                                             KeyMaskCase{ 2.0f, 0, 0x05AD }, KeyMaskCase{ 12.0f, 0, 0x0555 },
                                             KeyMaskCase{ 13.0f, 0x0123, 0x0123 },
                                             KeyMaskCase{ 13.0f, 0x0000, 0x0FFF },
                                             KeyMaskCase{ 13.0f, 0xF000, 0x0FFF },
                                             KeyMaskCase{ 13.0f, 0xF00F, 0x000F }));

TEST_F (KeyStripTest, RefreshRepaintsOnlyWhenTheMaskOrTheRootChanges)
{
    RepaintCounter repaints (strip);
    setScale (1);
    strip.refresh();
    strip.refresh();
    EXPECT_EQ (repaints.count(), 1);
    setScale (3);
    strip.refresh();
    EXPECT_EQ (repaints.count(), 2);
    setCustomMask (0x0fff); // not the selected scale: nothing changes on screen
    strip.refresh();
    EXPECT_EQ (repaints.count(), 2);
    // The mask counts from the root and so stays equal here; a comparison of masks alone would
    // leave the black and white keys of the old root on screen.
    setScale (3, 4); // the same mask from another root: other keys are black
    strip.refresh();
    EXPECT_EQ (repaints.count(), 3);
    strip.refresh();
    EXPECT_EQ (repaints.count(), 3);
}

// The strip as the window shows it: inside the Root, painted from an image of its own that only
// a repaint request renews, as a window's back buffer is only redrawn where a repaint asked.
class KeyStripOnScreenTest : public EditorFixture
{
protected:
    KeyStripOnScreenTest()
    {
        makeRoot();
        for (auto* control : root->controls)
            if (auto* found = dynamic_cast<stwui::KeyStrip*> (control))
                strip = found;
        // Without the buffer, painting the Root would call the strip's paint afresh each time, and
        // a missing repaint request would go unnoticed.
        strip->setBufferedToImage (true);
    }

    // One letter a key, left to right: b or w for a black or white key, upper case when it is lit
    // as a scale note; read from where only a black key (y 5) or only a white key (y 32) is drawn.
    juce::String shownKeys()
    {
        const auto image = paintImage (*root);
        const auto bounds = strip->getBounds().toFloat();
        const float keyWidth = bounds.getWidth() / 12.0f;
        juce::String keys;
        for (int key = 0; key < 12; ++key)
        {
            const float x = bounds.getX() + (static_cast<float> (key) + 0.5f) * keyWidth;
            const auto top = pixelAt (image, x, bounds.getY() + 5.0f);
            const auto bottom = pixelAt (image, x, bounds.getY() + 32.0f);
            // At y 5 a white key leaves the Root's background showing, so any other colour there
            // means a black key. That also decides which of the two samples holds the key's face.
            const bool black = top != Palette::background;
            const auto face = black ? top : bottom;
            keys << juce::String (face == Palette::face ? (black ? "b" : "w") : (black ? "B" : "W"));
        }
        return keys;
    }

    stwui::KeyStrip* strip = nullptr;
};

TEST_F (KeyStripOnScreenTest, ChangingTheRootAloneRedrawsTheKeysAtTheNextTick)
{
    ASSERT_NE (strip, nullptr);
    constexpr int minor = 2;
    struct Case
    {
        int root;
        const char* keys; // C minor's intervals from each root: 0, 2, 3, 5, 7, 8, 10
    };
    // The scale stays the same throughout, so the mask does not change between cases and the root
    // alone must cause the redraw. From D, key 1 is D sharp, black and outside the scale: "b".
    // Going back to root 0 at the end shows that the first picture returns too.
    for (const auto& c : { Case{ 0, "WbWBwWbWBwBw" }, Case{ 2, "WbWWbWbWBwWb" }, Case{ 6, "BwBWbWwBWbWw" },
                           Case{ 0, "WbWBwWbWBwBw" } })
    {
        SCOPED_TRACE (c.root);
        processor->setParameterValue (ParameterIds::scale, static_cast<float> (minor));
        processor->setParameterValue (ParameterIds::root, static_cast<float> (c.root));
        tick();
        EXPECT_EQ (shownKeys(), c.keys);
    }
}

TEST_F (KeyStripTest, PaintsScaleKeysInAccentTheRootOpaqueAndBlackKeysSixPixelsHigher)
{
    setPalette (false);
    setScale (1, 1); // D-flat major: key 0 is C#, a black key
    strip.refresh();
    const auto image = paintImage (strip);

    const float keyWidth = 11.0f;
    auto keyCentre = [keyWidth] (int key) { return (static_cast<float> (key) + 0.5f) * keyWidth; };
    // Key i is the note i semitones above the root; bit i of 0x0AB5 says whether it is in the scale.
    for (int key = 0; key < 12; ++key)
    {
        const bool inScale = (0x0AB5 >> key) & 1;
        const auto expected = inScale ? Palette::accent : Palette::face;
        const auto actual = pixelAt (image, keyCentre (key), 20.0f);
        // Two levels of tolerance cover the rounding when a translucent colour is stored
        // premultiplied by its alpha and read back.
        EXPECT_NEAR (actual.getRed(), expected.getRed(), 2) << "key " << key;
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 2) << "key " << key;
        // The root is painted opaque and the other scale notes at alpha 140; keys outside the
        // scale are opaque in the face colour.
        EXPECT_NEAR (actual.getAlpha(), inScale ? (key == 0 ? 255 : 140) : 255, 2) << "key " << key;

        // Key i is i semitones above root 1, so its pitch class is (i + 1) % 12: key 0 gives 1, a
        // black key, and key 11 gives 0, the white C.
        const bool black = juce::Array<int> ({ 1, 3, 6, 8, 10 }).contains ((key + 1) % 12);
        EXPECT_EQ (pixelAt (image, keyCentre (key), 5.0f).getAlpha() > 0, black) << "key " << key;
        EXPECT_EQ (pixelAt (image, keyCentre (key), 32.0f).getAlpha() > 0, !black) << "key " << key;
    }
    EXPECT_EQ (pixelAt (image, keyWidth, 20.0f).getAlpha(), 0) << "keys stand one pixel apart";
}
} // namespace

namespace
{
// A click opens the menu on a real display: asynchronously, as a window of its own at the Pick.
class PickMenuTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no window is opened without
    // a display.
    void SetUp() override { ASSERT_TRUE (editortest::startPrivateDisplay()) << "no X display for the menu"; }
};

TEST_F (PickMenuTest, AClickOpensTheMenuAtThePickAndReturnsAtOnce)
{
    // bound is declared before window, so the parent is destroyed first and lets go of its child,
    // which it does not own.
    BoundPick bound ({ "Classic", "Tight", "Lazy", "Push" }, 2);
    juce::Component window;
    window.setBounds (100, 100, 300, 200);
    window.addAndMakeVisible (bound.pick);
    bound.pick.setTopLeftPosition (40, 30);
    window.addToDesktop (0);
    window.setVisible (true);
    auto& desktop = juce::Desktop::getInstance();
    // Both counts are taken once the test's own window is on the desktop, so any difference
    // afterwards comes from the menu.
    const int allBefore = desktop.getNumComponents();
    const auto windowsBefore = editortest::desktopWindows().size();

    bound.pick.mouseDown (mouseEvent (bound.pick, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (bound.index, 2) << "nothing is chosen by opening";
    // (Checked at once: an open menu that the real pointer never visits closes itself later.)

    const auto windows = editortest::desktopWindows();
    ASSERT_EQ (windows.size(), windowsBefore + 1) << "the menu is a window of its own";
    auto* menu = windows.back();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->isVisible());
    const auto pickOnScreen = bound.pick.getScreenBounds();
    // The Pick lies at (40, 30) in a window placed at (100, 100) and is 40 high, so its bottom
    // left corner is meant to be at (140, 170). The 40 pixels leave room for borders or a shift by
    // the menu.
    EXPECT_LT (menu->getScreenBounds().getPosition().getDistanceFrom (pickOnScreen.getBottomLeft()), 40)
        << "the menu opens at the Pick: " << menu->getScreenBounds().toString() << " for "
        << pickOnScreen.toString();

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // Closing finishes through messages, so the loop has to run before the components are counted
    // and before a late callback could be seen to change the index.
    editortest::runMessageLoopFor (100);
    EXPECT_EQ (desktop.getNumComponents(), allBefore) << "the menu and any shadows it had are gone";
    EXPECT_EQ (bound.index, 2) << "a dismissed menu changes nothing";
    window.removeFromDesktop();
}
} // namespace
