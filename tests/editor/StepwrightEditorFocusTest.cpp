/*
 * Checks how keyboard focus moves between a top-level window and the editor inside it. When the
 * window gains the focus the editor must end up with it, so that space flips the engine's run
 * switch, but a focus held by another component in the window must stay there. Each test opens the
 * window, places the focus and runs the message loop for 200 ms before looking at the result.
 */
#include "EditorTestSupport.h"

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
