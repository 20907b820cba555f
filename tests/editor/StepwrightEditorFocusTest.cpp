#include "EditorTestSupport.h"

#include "editor/Actions.h"
#include "editor/StepwrightEditor.h"

namespace
{
using editortest::EditorFixture;
using editortest::HeadlessWindow;

// The editor in a top-level window that takes the keyboard focus itself when the window system
// activates it, as JUCE's standalone window does.
class StepwrightEditorFocus : public EditorFixture
{
protected:
    StepwrightEditorFocus()
        : editor (dynamic_cast<StepwrightEditor*> (processor->createEditorIfNeeded()))
    {
    }

    // The window refers to the editor, so it goes first. The processor is told while the editor
    // still exists, since the unique_ptr deletes it only after this body.
    ~StepwrightEditorFocus() override
    {
        window.reset();
        processor->editorBeingDeleted (editor.get());
    }

    void openWindow()
    {
        window = std::make_unique<HeadlessWindow> (*editor);
        window->setWantsKeyboardFocus (true);
    }

    std::unique_ptr<StepwrightEditor> editor;
    std::unique_ptr<HeadlessWindow> window;
};

TEST_F (StepwrightEditorFocus, TakesTheFocusOnFromItsActivatedWindowSoThatSpacePlays)
{
    ASSERT_NE (editor, nullptr);
    openWindow();
    window->getPeer()->handleFocusGain();
    ASSERT_TRUE (window->hasKeyboardFocus (false)) << "JUCE gives an activated window the focus itself";

    editortest::runMessageLoopFor (200);
    EXPECT_TRUE (editor->hasKeyboardFocus (false));

    window->getPeer()->handleKeyPress (juce::KeyPress (' '));
    EXPECT_TRUE (processor->engine.running.load());
    window->getPeer()->handleKeyPress (juce::KeyPress (' '));
    EXPECT_FALSE (processor->engine.running.load());
}

// A window activated again (after a dialog, say) takes the focus itself, from the editor too:
// the editor takes it back at once, so that a key pressed straight after still plays.
TEST_F (StepwrightEditorFocus, KeepsTheFocusWhenItsWindowIsActivatedAgain)
{
    openWindow();
    editor->grabKeyboardFocus();
    ASSERT_TRUE (editor->hasKeyboardFocus (false));

    window->getPeer()->handleFocusGain();
    EXPECT_TRUE (editor->hasKeyboardFocus (false));
    window->getPeer()->handleKeyPress (juce::KeyPress (' '));
    EXPECT_TRUE (processor->engine.running.load());
}

TEST_F (StepwrightEditorFocus, LeavesTheFocusWhereTheUserPutItInsideTheWindow)
{
    juce::TextEditor other;
    other.setBounds (0, 0, 100, 20);
    openWindow();
    window->addAndMakeVisible (other);
    other.grabKeyboardFocus();

    editortest::runMessageLoopFor (200);
    EXPECT_TRUE (other.hasKeyboardFocus (false));
    EXPECT_FALSE (editor->hasKeyboardFocus (false));
    window->removeChildComponent (&other);
}
} // namespace

namespace
{
using editortest::findButton;
using editortest::findWindow;
using editortest::runMessageLoopUntil;

// The export dialog and the overwrite question are real windows on a private display; the editor
// is in a window of its own, activated once, so that it holds the keyboard focus.
class EditorAfterDialog : public EditorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (editortest::startPrivateDisplay());
        editor.reset (dynamic_cast<StepwrightEditor*> (processor->createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HeadlessWindow> (*editor);
        window->setWantsKeyboardFocus (true);
        window->getPeer()->handleFocusGain();
        ASSERT_TRUE (runMessageLoopUntil ([this] { return editor->hasKeyboardFocus (false); }));
    }

    ~EditorAfterDialog() override
    {
        window.reset();
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
    }

    // What the user does next: the window system activates the editor's window again, and space
    // goes to it at once.
    void activateWindowAndPressSpace()
    {
        window->getPeer()->handleFocusGain();
        window->getPeer()->handleKeyPress (juce::KeyPress (' '));
    }

    stwui::Tog& exportMidiButton()
    {
        constexpr int exportMidiPosition = 23; // among the Root's controls, from 1
        return *dynamic_cast<stwui::Tog*> (editor->root->controls[exportMidiPosition - 1]);
    }

    std::unique_ptr<StepwrightEditor> editor;
    std::unique_ptr<HeadlessWindow> window;
};

TEST_F (EditorAfterDialog, SpacePlaysAgainOnceTheExportDialogIsCancelled)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "a system file dialog is installed; this test drives JUCE's own";

    auto& button = exportMidiButton();
    button.mouseDown (
        editortest::mouseEvent (button, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    ASSERT_TRUE (runMessageLoopUntil ([] { return findWindow<juce::FileChooserDialogBox>() != nullptr; }));
    EXPECT_FALSE (editor->hasKeyboardFocus (true)) << "the dialog has the keys while it is open";
    findButton (*findWindow<juce::FileChooserDialogBox>(), "Cancel")->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findWindow<juce::FileChooserDialogBox>() == nullptr; }));

    EXPECT_TRUE (editor->hasKeyboardFocus (false));
    activateWindowAndPressSpace();
    EXPECT_TRUE (processor->engine.running.load());
}

TEST_F (EditorAfterDialog, SpacePlaysAgainAfterEitherAnswerToTheOverwriteQuestion)
{
    const auto folder = editortest::freshHome();
    for (const char* answer : { "Cancel", "Overwrite" })
    {
        SCOPED_TRACE (answer);
        ASSERT_TRUE (folder.getChildFile ("groove.mid").replaceWithText ("an older export"));
        const bool wasRunning = processor->engine.running.load();

        stwui::exportChosenFile (*editor->root, folder.getChildFile ("groove.txt"));
        auto* question = findWindow<juce::AlertWindow>();
        ASSERT_NE (question, nullptr);
        EXPECT_FALSE (editor->hasKeyboardFocus (true)) << "the question has the keys while it is open";
        findButton (*question, answer)->triggerClick();
        ASSERT_TRUE (runMessageLoopUntil ([] { return findWindow<juce::AlertWindow>() == nullptr; }));

        EXPECT_TRUE (editor->hasKeyboardFocus (false));
        activateWindowAndPressSpace();
        EXPECT_NE (processor->engine.running.load(), wasRunning);
    }
}
} // namespace
