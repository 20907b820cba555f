/*
 * Opens a StepwrightEditor on a real processor, then resizes it, sends it keys and paints it, and
 * reads back its geometry, the engine's running flag and single pixels. The parameterised fixtures
 * derive from the plain one, so each case opens its own editor through openEditor(). Two things
 * matter throughout: the root surface keeps its 1280 x 760 bounds while a transform fits it to the
 * window, and the palette is shared state that opening an editor can switch for the others.
 */
#include "EditorTestSupport.h"

#include "editor/StepwrightEditor.h"

namespace
{
using editortest::EditorFixture;

class StepwrightEditorTest : public EditorFixture
{
protected:
    // Call this once per test. JUCE hands back the same active editor while one exists, so a
    // second reset would delete the very object it had just stored.
    StepwrightEditor& openEditor()
    {
        editor.reset (dynamic_cast<StepwrightEditor*> (processor->createEditorIfNeeded()));
        return *editor;
    }

    ~StepwrightEditorTest() override
    {
        // The processor keeps a raw pointer to its active editor, so it has to forget it before
        // the reset below deletes the object.
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    std::unique_ptr<StepwrightEditor> editor;
};

TEST_F (StepwrightEditorTest, TheProcessorCreatesAStepwrightEditorAtItsDesignSize)
{
    ASSERT_TRUE (processor->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditorIfNeeded());
    auto* stepwright = dynamic_cast<StepwrightEditor*> (created.get());
    ASSERT_NE (stepwright, nullptr) << "not the generic editor";
    EXPECT_EQ (created->getBounds(), juce::Rectangle<int> (0, 0, 1280, 760));
    ASSERT_NE (stepwright->root, nullptr);
    EXPECT_EQ (stepwright->root->getParentComponent(), created.get());
    EXPECT_TRUE (stepwright->root->isVisible());
    EXPECT_EQ (stepwright->root->getBounds(), juce::Rectangle<int> (0, 0, 1280, 760));
    EXPECT_EQ (&stepwright->processor, processor.get());
    // The unique_ptr deletes the editor at the end of this scope, so the processor must drop its
    // pointer first.
    processor->editorBeingDeleted (created.get());
}

TEST_F (StepwrightEditorTest, IsResizableWithACornerAFixedAspectRatioAndLimits)
{
    auto& e = openEditor();
    EXPECT_TRUE (e.isResizable());
    EXPECT_NE (e.resizableCorner, nullptr);
    EXPECT_TRUE (e.getWantsKeyboardFocus());

    const auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 1280.0 / 760.0);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 1.6842105263157894);
    // Both limits are the design size scaled: 0.75 gives 960 x 570 and 1.75 gives 2240 x 1330.
    // Each therefore has the fixed ratio exactly, and limits and ratio can hold together.
    EXPECT_EQ (constrainer->getMinimumWidth(), 960);
    EXPECT_EQ (constrainer->getMinimumHeight(), 570);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2240);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1330);
}

struct ConstrainCase
{
    juce::Rectangle<int> requested, expected;
};

class EditorConstrainTest : public StepwrightEditorTest, public ::testing::WithParamInterface<ConstrainCase>
{
};

TEST_P (EditorConstrainTest, AHostResizeIsHeldToTheLimitsAndTheAspectRatio)
{
    auto& e = openEditor();
    // Unlike setSize, this goes through the constrainer, so 4000 x 3000 comes out as 2240 x 1330
    // and 300 x 200 as 960 x 570.
    e.setBoundsConstrained (GetParam().requested);
    EXPECT_EQ (e.getBounds(), GetParam().expected);
    EXPECT_EQ (e.root->getBounds(), juce::Rectangle<int> (0, 0, 1280, 760)) << "the surface keeps its size";
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorConstrainTest,
                          ::testing::Values (ConstrainCase{ { 0, 0, 4000, 3000 }, { 0, 0, 2240, 1330 } },
                                             ConstrainCase{ { 0, 0, 300, 200 }, { 0, 0, 960, 570 } },
                                             ConstrainCase{ { 0, 0, 960, 570 }, { 0, 0, 960, 570 } },
                                             ConstrainCase{ { 0, 0, 2240, 1330 }, { 0, 0, 2240, 1330 } }));

struct ScaleCase
{
    int width, height;
    float scale;
};

class EditorScaleTest : public StepwrightEditorTest, public ::testing::WithParamInterface<ScaleCase>
{
};

TEST_P (EditorScaleTest, ScalesTheSurfaceUniformlyByWidthOver1280)
{
    auto& e = openEditor();
    // A plain setSize bypasses the constrainer, which lets the 1600 x 500 case reach the editor
    // with a ratio the limits would refuse.
    e.setSize (GetParam().width, GetParam().height);
    const auto transform = e.root->getTransform();
    EXPECT_FLOAT_EQ (transform.mat00, GetParam().scale);
    EXPECT_FLOAT_EQ (transform.mat11, GetParam().scale);
    // Exact zeros: no shear, and no offset that would move the surface away from the top left
    // corner.
    EXPECT_EQ (transform.mat01, 0.0f);
    EXPECT_EQ (transform.mat10, 0.0f);
    EXPECT_EQ (transform.mat02, 0.0f);
    EXPECT_EQ (transform.mat12, 0.0f);
    EXPECT_EQ (e.root->getBounds(), juce::Rectangle<int> (0, 0, 1280, 760));
    // getBounds ignores the transform and getBoundsInParent applies it, so at scale 0.75 the 1280
    // wide surface measures 960 here.
    EXPECT_EQ (e.root->getBoundsInParent().getWidth(), GetParam().width);
}

// The height is not consulted: 1600 x 500 still scales by 1.25.
INSTANTIATE_TEST_SUITE_P (Widths, EditorScaleTest,
                          ::testing::Values (ScaleCase{ 960, 570, 0.75f }, ScaleCase{ 1280, 760, 1.0f },
                                             ScaleCase{ 2240, 1330, 1.75f }, ScaleCase{ 1600, 500, 1.25f }));

// The consumed field is both the expected return value and whether the running flag must flip.
struct KeyCase
{
    const char* name;
    int keyCode;
    int modifiers;
    bool consumed;
};

class EditorKeyTest : public StepwrightEditorTest, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P (EditorKeyTest, SpaceAloneTogglesPlayAndEveryOtherKeyIsLeftToTheHost)
{
    const auto c = GetParam();
    auto& e = openEditor();
    auto& running = processor->engine.running;
    // Starting from both states tells a toggle from a key that merely starts or merely stops
    // playback.
    for (const bool before : { false, true })
    {
        running.store (before);
        EXPECT_EQ (e.keyPressed (juce::KeyPress (c.keyCode, juce::ModifierKeys (c.modifiers), 0)),
                   c.consumed);
        EXPECT_EQ (running.load(), c.consumed ? !before : before);
    }
}

// GoogleTest builds the test names from the name field, so each must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Keys, EditorKeyTest,
    ::testing::Values (KeyCase{ "space", ' ', 0, true },
                       KeyCase{ "shift_space", ' ', juce::ModifierKeys::shiftModifier, false },
                       KeyCase{ "ctrl_space", ' ', juce::ModifierKeys::ctrlModifier, false },
                       KeyCase{ "alt_space", ' ', juce::ModifierKeys::altModifier, false },
                       KeyCase{ "command_space", ' ', juce::ModifierKeys::commandModifier, false },
                       KeyCase{ "letter", 'p', 0, false },
                       KeyCase{ "return", juce::KeyPress::returnKey, 0, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (StepwrightEditorTest, PaintsItsBackgroundInThePaletteBackground)
{
    auto& e = openEditor();
    e.root->setVisible (false); // the surface covers the whole window; look beneath it
    for (const bool dark : { false, true })
    {
        setPalette (dark);
        const auto image = editortest::paintImage (e);
        EXPECT_EQ (image.getPixelAt (640, 380), Palette::background);
        EXPECT_EQ (image.getPixelAt (1, 1), Palette::background);
    }
}

TEST_F (StepwrightEditorTest, ASecondEditorOpenedWithTheOtherLookSwitchesBoth)
{
    const auto lookFile = getLookFile();
    ASSERT_TRUE (lookFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (lookFile.replaceWithText ("dark"));
    auto& first = openEditor();
    ASSERT_TRUE (Palette::dark);
    EXPECT_EQ (editortest::paintImage (first).getPixelAt (5, 5).getARGB(), 0xff15171au);

    ASSERT_TRUE (lookFile.replaceWithText ("light"));
    // Declared before its editor so that it is destroyed after it. The editor is constructed
    // directly, not through createEditorIfNeeded, so this processor holds no active editor pointer
    // to clear.
    StepwrightProcessor otherProcessor;
    StepwrightEditor second (otherProcessor);
    EXPECT_FALSE (Palette::dark);
    EXPECT_EQ (editortest::paintImage (second).getPixelAt (5, 5).getARGB(), 0xffe6e8ecu);
    EXPECT_EQ (editortest::paintImage (first).getPixelAt (5, 5).getARGB(), 0xffe6e8ecu)
        << "the first editor paints the shared palette at its next paint";
}
} // namespace
