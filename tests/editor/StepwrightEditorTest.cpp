#include "EditorTestSupport.h"

#include "editor/StepwrightEditor.h"

namespace
{
using editortest::EditorFixture;

class StepwrightEditorTest : public EditorFixture
{
};

TEST_F (StepwrightEditorTest, TheProcessorCreatesTheEditorAtItsDesignSize)
{
    ASSERT_TRUE (processor->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* stepwright = dynamic_cast<StepwrightEditor*> (editor.get());
    ASSERT_NE (stepwright, nullptr);
    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 760);
    ASSERT_NE (stepwright->root, nullptr);
    EXPECT_EQ (stepwright->root->getBounds(), juce::Rectangle<int> (0, 0, 1280, 760));
    processor->editorBeingDeleted (editor.get());
}
} // namespace
