#include "ActionsTestSupport.h"

#include "core/MidiExport.h"
#if JUCE_LINUX || JUCE_MAC
#include "support/FileSizeLimit.h"
#endif

namespace
{
using namespace actionstest;

class ExportActions : public ActionsFixture
{
protected:
    void SetUp() override
    {
        ActionsFixture::SetUp();
        // Inside the test's own fresh HOME: a folder shared by the temp directory would be
        // written and removed by parallel test processes too.
        folder =
            juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("typed exports");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::Array<juce::File> filesInFolder() const
    {
        return folder.findChildFiles (juce::File::findFilesAndDirectories, false);
    }

    static std::unique_ptr<juce::MidiFile> readMidiFile (const juce::File& file)
    {
        juce::FileInputStream stream (file);
        auto midiFile = std::make_unique<juce::MidiFile>();
        if (!stream.openedOk() || !midiFile->readFrom (stream))
            return nullptr;
        return midiFile;
    }

    juce::File folder;
};

TEST_F (ExportActions, ATypedExtensionBecomesMid)
{
    struct Case
    {
        const char* typed;
        const char* written;
    };
    for (const auto& c : { Case{ "groove.txt", "groove.mid" }, Case{ "groove", "groove.mid" },
                           Case{ "take two.MID", "take two.mid" } })
    {
        SCOPED_TRACE (c.typed);
        stwui::exportChosenFile (*root, folder.getChildFile (c.typed));
        const auto written = folder.getChildFile (c.written);
        EXPECT_EQ (root->view.status, juce::String ("Exported ") + c.written);
        const auto midiFile = readMidiFile (written);
        ASSERT_NE (midiFile, nullptr);
        // The starter pattern: the tempo track and the six tracks with steps on.
        EXPECT_EQ (midiFile->getNumTracks(), 7);
        EXPECT_EQ (midiFile->getTimeFormat(), exportTicksPerBeat);
        written.deleteFile();
        EXPECT_TRUE (filesInFolder().isEmpty()) << "nothing but the .mid was written";
    }
}

TEST_F (ExportActions, ACancelledDialogWritesAndShowsNothing)
{
    stwui::exportChosenFile (*root, juce::File());
    EXPECT_TRUE (root->view.status.isEmpty());
    EXPECT_TRUE (filesInFolder().isEmpty());
}

#if JUCE_LINUX || JUCE_MAC
// A file-size limit (setrlimit) is a POSIX facility; Windows has no way to make one write fail half-way.
TEST_F (ExportActions, AFailedWriteSaysSoAndKeepsTheOldFile)
{
    const auto old = folder.getChildFile ("groove.mid");
    const juce::String oldText = "an older export, longer than the limit below, which must survive";
    ASSERT_TRUE (old.replaceWithText (oldText));

    // The process may write no more than 64 bytes into a file: the export fails half-way.
    {
        const ScopedFileSizeLimit limit (64);
        ASSERT_TRUE (limit.isActive());
        stwui::exportChosenFile (*root, folder.getChildFile ("groove.txt"));
    }

    EXPECT_EQ (root->view.status, "Couldn't write that file");
    EXPECT_EQ (old.loadFileAsString(), oldText);
    EXPECT_EQ (filesInFolder(), juce::Array<juce::File> ({ old }));

    stwui::exportChosenFile (*root, folder.getChildFile ("missing folder").getChildFile ("x.mid"));
    EXPECT_EQ (root->view.status, "Couldn't write that file");
}
#endif
} // namespace

namespace
{
// EXPORT MIDI opens a real dialog, so this fixture has a display before the Root first meets
// the desktop. Without zenity or kdialog (as here) the dialog is JUCE's own, which the test
// can read and press.
class ExportDialog : public ExportActions
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (editortest::startPrivateDisplay());
        ExportActions::SetUp();
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "a system file dialog is installed; this test drives JUCE's own";
    }

    static juce::FileChooserDialogBox* openDialog()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                return dialog;
        return nullptr;
    }

    template <typename ChildType>
    static ChildType* findChild (juce::Component& parent, std::function<bool (ChildType&)> matches = nullptr)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* typed = dynamic_cast<ChildType*> (child);
                typed != nullptr && (!matches || matches (*typed)))
                return typed;
            if (auto* found = findChild<ChildType> (*child, matches))
                return found;
        }
        return nullptr;
    }

    static juce::TextButton* button (juce::Component& dialog, const juce::String& text)
    {
        return findChild<juce::TextButton> (dialog, [text] (juce::TextButton& b)
                                            { return b.getButtonText() == text; });
    }

    // Runs the message loop until the condition holds or a generous time has passed.
    static bool waitFor (std::function<bool()> condition)
    {
        for (int i = 0; i < 500 && !condition(); ++i)
            editortest::runMessageLoopFor (10);
        return condition();
    }
};

TEST_F (ExportDialog, ExportMidiAsksWhereAndWritesWhatTheUserTyped)
{
    click (tog (exportMidi));
    ASSERT_NE (root->view.exportChooser, nullptr) << "the view state owns the running dialog";
    EXPECT_TRUE (root->view.status.isEmpty()) << "the click returns at once";

    ASSERT_TRUE (waitFor ([] { return openDialog() != nullptr; }));
    auto* dialog = openDialog();
    EXPECT_EQ (dialog->getName(), "Export MIDI");
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode());
    const auto exportFolder = getExportFolder();
    EXPECT_TRUE (exportFolder.isDirectory());
    EXPECT_TRUE (exportFolder.isAChildOf (juce::File ("~").getLinkedTarget()))
        << "inside the test's own HOME";
    EXPECT_EQ (browser->getSelectedFile (0), exportFolder.getChildFile ("Corvane Sequencer pattern.mid"));

    browser->setFileName ("groove.txt");
    auto* save = button (*dialog, "Save");
    ASSERT_NE (save, nullptr);
    save->triggerClick();
    ASSERT_TRUE (waitFor ([this] { return root->view.status.isNotEmpty(); }));
    EXPECT_EQ (root->view.status, "Exported groove.mid");
    EXPECT_NE (readMidiFile (exportFolder.getChildFile ("groove.mid")), nullptr);
    EXPECT_FALSE (exportFolder.getChildFile ("groove.txt").exists());
}

TEST_F (ExportDialog, ACancelledDialogWritesNothing)
{
    click (tog (exportMidi));
    ASSERT_TRUE (waitFor ([] { return openDialog() != nullptr; }));
    auto* cancel = button (*openDialog(), "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (waitFor ([] { return openDialog() == nullptr; }));
    editortest::runMessageLoopFor (100);
    EXPECT_TRUE (root->view.status.isEmpty());
    EXPECT_TRUE (getExportFolder().findChildFiles (juce::File::findFiles, true).isEmpty());

    // A second export replaces the first chooser; closing the editor ends a running dialog.
    click (tog (exportMidi));
    ASSERT_TRUE (waitFor ([] { return openDialog() != nullptr; }));
    root.reset();
    EXPECT_TRUE (waitFor ([] { return openDialog() == nullptr; }));
}
} // namespace
