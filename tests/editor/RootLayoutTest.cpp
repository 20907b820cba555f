/*
 * Holds the editor's surface to a table of places, labels, help texts, ranges and defaults. One
 * function builds the table, and the layout test walks it beside the list of controls the root
 * made, so a control is identified by its place in that order. The child order and picker tests
 * use the same places as plain numbers, so adding or moving a control shifts them too. The
 * remaining tests act through the controls or read their choices, and compare the result with the
 * processor's state and the shared name lists.
 */
#include "ActionsTestSupport.h"

#include "core/MusicTables.h"
#include "editor/Controls.h"
#include "sounds/SoundDef.h"

#include <vector>

namespace
{
using editortest::EditorFixture;
using editortest::mouseEvent;

// The class a control must have; hasKind turns each value into a dynamic_cast.
enum class Kind
{
    tog,
    val,
    pick,
    keys
};

// One row of the layout as the user meets it: class, place, label (as shown after the first
// tick), help text; for a Val its range and double-click default.
struct LayoutRow
{
    Kind kind;
    juce::Rectangle<int> bounds;
    const char* label;
    const char* help;
    // Only rows for a Val fill these. They stay 0 for the other kinds, where the layout test
    // doesn't read them.
    float minimum = 0.0f, maximum = 0.0f, defaultValue = 0.0f;
};

// Shared by the eight scene buttons. Adjacent literals join without a separator, so the space at
// the end of a piece belongs to the text.
const char* const sceneHelp =
    "Scene: a snapshot of the whole pattern. Click an empty one to store, a stored one to "
    "switch (on the next bar while playing). Right-click for more.";
const char* const laneTabHelp = "What the bars below edit.";

// Appends the rows in the order the root creates its controls: 13 in the top line, 8 scenes, 4
// buttons beside them, 6 lane tabs and 8 for the selected track, 39 in all. A row's index is
// therefore also its index in root->controls.
std::vector<LayoutRow> expectedLayout()
{
    // Each rectangle is x, y, width, height in the root's coordinates, and a Val ends with
    // minimum, maximum and default. The key strip's label is empty because labelOf finds none for
    // that class.
    std::vector<LayoutRow> rows{
        { Kind::tog,
          { 214, 10, 58, 38 },
          "PLAY",
          "Start and stop. With SYNC on in a DAW it follows the DAW's transport instead. Space bar does the "
          "same." },
        { Kind::tog,
          { 276, 10, 50, 38 },
          "REC",
          "Record: with MIDI KEYS on 'Keys play tracks', the notes you play while it runs are written into "
          "the "
          "steps." },
        { Kind::val,
          { 330, 10, 66, 38 },
          "TEMPO",
          "Tempo when SYNC is off (the standalone app, or a DAW that isn't playing).",
          40,
          240,
          124 },
        { Kind::tog,
          { 400, 10, 50, 38 },
          "SYNC",
          "On: follow the DAW's tempo and transport. Off: run on PLAY and TEMPO." },
        { Kind::val,
          { 458, 10, 60, 38 },
          "SWING",
          "Shuffle: how late the off-beat steps land. 0 = straight, 100 = full triplet feel.",
          0,
          100,
          0 },
        { Kind::pick,
          { 522, 10, 76, 38 },
          "FEEL",
          "How the shuffle moves: Classic, Tight (softer off-beats), Lazy (drags), Push (leans forward)." },
        { Kind::pick, { 606, 10, 48, 38 }, "ROOT", "The key the KEY tracks play in." },
        { Kind::pick,
          { 658, 10, 126, 38 },
          "SCALE",
          "KEY tracks only play notes in this scale. PITCH then moves in scale steps, so lines always stay "
          "in "
          "key." },
        { Kind::keys,
          { 788, 10, 132, 38 },
          "",
          "The notes in the scale, starting from the root. Click a note to add or remove it: that makes a "
          "custom "
          "scale." },
        { Kind::val,
          { 926, 10, 70, 38 },
          "TRANSPOSE",
          "Moves every KEY track up or down in semitones. A MIDI key does the same live (C3 = no change).",
          -24,
          24,
          0 },
        { Kind::pick,
          { 1000, 10, 112, 38 },
          "MIDI KEYS",
          "What incoming MIDI notes do: transpose the KEY tracks, or play (and record) the tracks. C0-G0 "
          "always "
          "pick scenes 1-8." },
        { Kind::tog,
          { 1116, 10, 64, 38 },
          "SOUNDS",
          "Built-in drum and synth sounds, so you hear the pattern straight away. Switch off when Corvane "
          "Sequencer drives your own instruments." },
        { Kind::val, { 1184, 10, 52, 38 }, "VOL", "Volume of the built-in sounds.", 0, 100, 70 },
    };
    // A row keeps only the pointer. String literals live as long as the program, so it stays valid
    // once this array is gone; text built on the spot would not.
    const char* const sceneNumbers[] = { "1", "2", "3", "4", "5", "6", "7", "8" };
    // Buttons 54 wide at a step of 58 leave gaps of 4. The eighth starts at 396 + 58 * 7 = 802 and
    // ends at 856, clear of DARK at 908.
    for (int i = 0; i < 8; ++i)
        rows.push_back ({ Kind::tog, { 396 + 58 * i, 54, 54, 22 }, sceneNumbers[i], sceneHelp });
    rows.insert (
        rows.end(),
        {
            { Kind::tog,
              { 908, 54, 62, 22 },
              "DARK",
              "Switch between the light and the dark look. Your choice is remembered for every project." },
            { Kind::tog,
              { 976, 54, 96, 22 },
              "EXPORT MIDI",
              "Save the pattern as a MIDI file (8 bars, one track per row) to drag into your DAW." },
            { Kind::tog, { 1076, 54, 94, 22 }, "CLEAR ALL", "Switch off every step on every track." },
            { Kind::tog,
              { 1174, 54, 96, 22 },
              "NEW SESSION",
              "Back to the starter pattern. Scenes are emptied." },
        });
    // The first tab shares its left edge, 334, with the grid and the lane view. The last starts at
    // 334 + 92 * 5 = 794 and ends at 882.
    for (int i = 0; i < 6; ++i)
        rows.push_back ({ Kind::tog, { 334 + 92 * i, 568, 88, 22 }, laneNames[(size_t)i], laneTabHelp });
    // PULSES reaches 64 but ROTATE stops at 63, since turning a row of 64 steps by 64 brings it
    // back to where it began.
    rows.insert (rows.end(),
                 {
                     { Kind::val,
                       { 10, 594, 52, 40 },
                       "PULSES",
                       "EUCLID: spreads this many hits as evenly as possible over the track's length. Drag "
                       "and the row "
                       "rewrites itself.",
                       0,
                       64,
                       4 },
                     { Kind::val,
                       { 66, 594, 52, 40 },
                       "ROTATE",
                       "EUCLID: turns the rhythm round, so the same pattern starts on a different step.",
                       0,
                       63,
                       0 },
                     { Kind::pick,
                       { 122, 594, 72, 40 },
                       "REPEATS",
                       "How repeated hits (the REPEATS lane) are shaped: even, fading out or building up." },
                     { Kind::pick,
                       { 198, 594, 76, 40 },
                       "SOUND",
                       "The built-in sound this track plays when SOUNDS is on." },
                     { Kind::val,
                       { 278, 594, 46, 40 },
                       "LEVEL",
                       "How hard this track hits overall (scales every step's velocity). Shows up as a knob "
                       "in your DAW and "
                       "on Ableton Push.",
                       0,
                       100,
                       100 },
                     { Kind::tog,
                       { 10, 640, 100, 26 },
                       "NEW NOTES",
                       "Writes a new melody into the PITCH lane, in the scale. Best on KEY tracks." },
                     { Kind::tog,
                       { 114, 640, 100, 26 },
                       "HUMANIZE",
                       "Varies the velocities so the row breathes, with accents on the beat." },
                     { Kind::tog,
                       { 218, 640, 102, 26 },
                       "CLEAR TRACK",
                       "Switch off every step on the selected track." },
                 });
    return rows;
}

// Each class has its own label member, so the type must be found before the label can be read. Any
// other component gives an empty string, which is what the key strip's row expects.
juce::String labelOf (juce::Component& control)
{
    if (auto* tog = dynamic_cast<stwui::Tog*> (&control))
        return tog->label;
    if (auto* val = dynamic_cast<stwui::Val*> (&control))
        return val->label;
    if (auto* pick = dynamic_cast<stwui::Pick*> (&control))
        return pick->label;
    return {};
}

// A dynamic_cast also accepts classes derived from the one named, so a row fixes what a control
// can be used as, not its exact type.
bool hasKind (juce::Component& control, Kind kind)
{
    switch (kind)
    {
    case Kind::tog:
        return dynamic_cast<stwui::Tog*> (&control) != nullptr;
    case Kind::val:
        return dynamic_cast<stwui::Val*> (&control) != nullptr;
    case Kind::pick:
        return dynamic_cast<stwui::Pick*> (&control) != nullptr;
    case Kind::keys:
        return dynamic_cast<stwui::KeyStrip*> (&control) != nullptr;
    }
    // Reached only by a value outside the enum. Without a default branch, compilers can warn when
    // a new Kind is not handled above.
    return false;
}

class RootLayoutTest : public EditorFixture
{
protected:
    void SetUp() override { makeRoot(); }
};

TEST_F (RootLayoutTest, TheThirtyNineControlsStandInTableOrderWithTheirLabelsAndHelp)
{
    const auto rows = expectedLayout();
    // The three sizes are asserted before the loop, which indexes all the lists up to 38 and would
    // run past the end of a shorter one.
    ASSERT_EQ (rows.size(), 39u);
    ASSERT_EQ (root->controls.size(), 39);
    ASSERT_EQ (root->refreshables.size(), 39);

    for (int i = 0; i < 39; ++i)
    {
        // Added to any failure in this pass. The number counts from 1, as the picker test does,
        // while the indexes count from 0.
        SCOPED_TRACE ("control #" + std::to_string (i + 1) + " " + rows[(size_t)i].label);
        const auto& row = rows[(size_t)i];
        auto& control = *root->controls[i];
        EXPECT_TRUE (hasKind (control, row.kind));
        EXPECT_EQ (control.getBounds(), row.bounds);
        EXPECT_EQ (labelOf (control), juce::String (row.label));
        // A missing property reads as an empty string, so a control without help fails here: no
        // row has an empty help text.
        EXPECT_EQ (control.getProperties()["help"].toString(), juce::String (row.help));
        EXPECT_TRUE (control.isVisible());
        // A direct child of the root, so the bounds compared above are in the root's own
        // coordinates.
        EXPECT_EQ (control.getParentComponent(), root.get());
        // The tick refreshes the controls in creation order, each once.
        EXPECT_EQ (root->refreshables[i], dynamic_cast<stwui::Refreshable*> (&control));
        if (auto* val = dynamic_cast<stwui::Val*> (&control))
        {
            // Exact comparison of floats is fine here, as the table holds small whole numbers that
            // a float stores without rounding.
            EXPECT_EQ (val->minValue, row.minimum);
            EXPECT_EQ (val->maxValue, row.maximum);
            EXPECT_EQ (val->defaultValue, row.defaultValue);
        }
    }
}

// JUCE keeps children in z-order, back to front, so this order also decides which child would
// paint over another.
TEST_F (RootLayoutTest, ChildrenFollowTheTableWithTheAreasInPlace)
{
    // Children in creation order: controls 1-25, track list, grid, lane tabs 26-31, lane view, 32-39.
    std::vector<juce::Component*> expected;
    for (int i = 0; i < 25; ++i)
        expected.push_back (root->controls[i]);
    expected.push_back (&root->trackList);
    expected.push_back (&root->grid);
    for (int i = 25; i < 31; ++i)
        expected.push_back (root->controls[i]);
    expected.push_back (&root->laneView);
    for (int i = 31; i < 39; ++i)
        expected.push_back (root->controls[i]);

    // 39 controls and 3 areas make 42. Asserted, so that the loop doesn't ask for a child that
    // isn't there.
    ASSERT_EQ (root->getNumChildComponents(), (int)expected.size());
    for (int i = 0; i < (int)expected.size(); ++i)
        EXPECT_EQ (root->getChildComponent (i), expected[(size_t)i]) << "child " << i;

    // Sixteen track rows of 30 pixels fill the height of 480. The list and the grid share top and
    // height so that their rows line up, and the grid and the lane view share left edge and width
    // so that their columns do: 936 / 16 = 58.5 pixels for each of 16 steps.
    EXPECT_EQ (root->trackList.getBounds(), juce::Rectangle<int> (10, 82, 320, 480));
    EXPECT_EQ (root->grid.getBounds(), juce::Rectangle<int> (334, 82, 936, 480));
    EXPECT_EQ (root->laneView.getBounds(), juce::Rectangle<int> (334, 594, 936, 110));

    const juce::Rectangle<int> surface (0, 0, 1280, 760);
    for (int i = 0; i < root->getNumChildComponents(); ++i)
    {
        const auto a = root->getChildComponent (i)->getBounds();
        EXPECT_TRUE (surface.contains (a)) << "child " << i << " " << a.toString();
        // Starting at i + 1 tests each pair once, 42 * 41 / 2 = 861 pairs. Rectangles that merely
        // share an edge don't count as intersecting.
        for (int j = i + 1; j < root->getNumChildComponents(); ++j)
            EXPECT_FALSE (a.intersects (root->getChildComponent (j)->getBounds()))
                << "children " << i << ", " << j;
    }
}

TEST_F (RootLayoutTest, ADoubleClickOnEveryValueWritesItsDefault)
{
    // Must come before the loop, because PULSES, ROTATE and LEVEL act on the selected track.
    // Tracks count from 0 here but from 1 in parameter names, so this is the track of "level5".
    processor->engine.selectedTrack.store (4);
    // Created before the first write, so that the count read at the end covers the whole loop.
    actionstest::ParameterWatch watch (*processor);
    for (auto* control : root->controls)
    {
        // Gives null for the other classes, which leaves the seven Val controls.
        auto* val = dynamic_cast<stwui::Val*> (control);
        if (val == nullptr)
            continue;
        SCOPED_TRACE (val->label.toStdString());

        // Somewhere else first, through the control's own binding.
        val->setValue (val->minValue + 0.3f * (val->maxValue - val->minValue));
        // Proves that the value has left its default, or a double-click that did nothing would
        // pass. Three tenths of the range is never a default here: TEMPO goes to 40 + 0.3 * 200 =
        // 100, not 124, and PULSES to about 19, not 4.
        ASSERT_NE (val->getValue(), val->defaultValue);

        const auto centre = val->getLocalBounds().getCentre().toFloat();
        val->mouseDoubleClick (mouseEvent (*val, centre, {}, 2));
        EXPECT_EQ (val->getValue(), val->defaultValue);
    }
    // Through the parameters and the track behind them, not only the controls' own reading.
    EXPECT_EQ (processor->getParameterValue ("tempo"), 124.0f);
    EXPECT_EQ (processor->getParameterValue ("swing"), 0.0f);
    EXPECT_EQ (processor->getParameterValue ("transpose"), 0.0f);
    EXPECT_EQ (processor->getParameterValue ("volume"), 70.0f);
    EXPECT_EQ (processor->getParameterValue ("level5"), 100.0f);
    // A parameter write can run listeners and host code for an unknown time. The session lock is a
    // spin lock that the audio thread takes too, so no such write may happen while it is held.
    EXPECT_EQ (watch.writesUnderSessionLock(), 0);
    // The two EUCLID values are fields of the track, so they are read from the pattern and not by
    // a parameter name.
    const auto track = processor->getPatternSnapshot().tracks[4];
    EXPECT_EQ (track.euclidPulses, 4);
    EXPECT_EQ (track.euclidRotation, 0);
}

TEST_F (RootLayoutTest, PickersOfferTheirListsAsBuilt)
{
    // Takes the number counted from 1, hence the - 1. The result is null if that control is not a
    // Pick.
    auto pick = [this] (int number) { return dynamic_cast<stwui::Pick*> (root->controls[number - 1]); };
    // By their place in the table: 6 FEEL, 7 ROOT, 8 SCALE, 11 MIDI KEYS and 34 REPEATS.
    const std::vector<std::pair<int, juce::StringArray>> lists{
        { 6, makeChoiceList (swingStyleNames) },   { 7, makeChoiceList (noteNames) },
        { 8, makeChoiceList (scaleNames) },        { 11, makeChoiceList (midiKeysModeNames) },
        { 34, makeChoiceList (repeatShapeNames) },
    };
    for (const auto& [number, choices] : lists)
    {
        ASSERT_NE (pick (number), nullptr);
        EXPECT_EQ (pick (number)->getChoices(), choices) << "control #" << number;
    }

    // SOUND: all 50 places, the hidden sampler and audio-input sounds as empty entries.
    const auto sounds = pick (35)->getChoices();
    // Checked first because a StringArray returns an empty string for an index past its end, so a
    // list cut short could pass for one with hidden sounds. Hidden sounds keep their places, which
    // keeps an entry's index equal to the sound's index.
    ASSERT_EQ (sounds.size(), soundCount);
    for (int k = 0; k < soundCount; ++k)
        EXPECT_EQ (sounds[k], StepwrightProcessor::isSoundSelectable (k) ? juce::String (getSoundDef (k).name)
                                                                         : juce::String())
            << "sound " << k;
    // Fixed examples beside the loop, which takes its expectation from isSoundSelectable and would
    // follow that function if its answers changed.
    EXPECT_TRUE (sounds[46].isEmpty() && sounds[49].isEmpty());
    EXPECT_TRUE (sounds[0].isNotEmpty());
}
} // namespace
