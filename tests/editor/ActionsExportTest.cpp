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
        folder = editortest::freshHome().getChildFile ("typed exports");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Looks only at the top level but counts folders as well as files, so a stray temporary file
    // or a folder left next to the export is noticed too.
    juce::Array<juce::File> filesInFolder() const
    {
        return folder.findChildFiles (juce::File::findFilesAndDirectories, false);
    }

    // Gives null both for a file that can't be opened and for one that doesn't parse, so a
    // non-null result means a readable MIDI file was written.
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
    // One case each for replacing a foreign extension, adding a missing one and turning an
    // upper-case one into lower case.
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
        // Must go before the next pass: two cases end up as groove.mid, and the emptiness check
        // would otherwise count this file.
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

    // The process may write no more than 64 bytes into a file: the export fails half-way. (The
    // name is the one the dialog asked about, so nothing asks again.)
    {
        const ScopedFileSizeLimit limit (64);
        ASSERT_TRUE (limit.isActive());
        stwui::exportChosenFile (*root, folder.getChildFile ("groove.mid"));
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
using editortest::findButton;
using editortest::findChild;
using editortest::findWindow;
using editortest::runMessageLoopUntil;

// The overwrite question is a window of its own, so this fixture has a display before the Root
// first meets the desktop. The question is JUCE's own on every Linux desktop.
class ExportQuestion : public ExportActions
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (editortest::startPrivateDisplay());
        ExportActions::SetUp();
    }

    void TearDown() override
    {
        // A question left open by a failed case would answer into the next one.
        if (auto* question = findWindow<juce::AlertWindow>())
        {
            question->exitModalState (0);
            runMessageLoopUntil ([] { return findWindow<juce::AlertWindow>() == nullptr; });
        }
        ExportActions::TearDown();
    }
};

TEST_F (ExportQuestion, ARenamedTargetThatIsTakenIsAskedAboutFirst)
{
    const juce::String oldText = "an older export";
    struct Case
    {
        const char* typed;
        const char* existing; // a file there before the export, holding oldText
        const char* answer;   // the button pressed on the question; nullptr: no question comes
        bool written;         // groove.mid holds the pattern afterwards
    };
    for (const auto& c : { Case{ "groove.txt", "groove.mid", "Overwrite", true },
                           Case{ "groove.txt", "groove.mid", "Cancel", false },
                           Case{ "groove", "groove.mid", "Cancel", false },
                           // The dialog itself asked about the name it was given.
                           Case{ "groove.mid", "groove.mid", nullptr, true },
                           Case{ "groove.txt", "groove.txt", nullptr, true } })
    {
        SCOPED_TRACE (juce::String (c.typed) + " over " + c.existing + " " + (c.answer ? c.answer : "-"));
        const auto existing = folder.getChildFile (c.existing);
        const auto target = folder.getChildFile ("groove.mid");
        ASSERT_TRUE (existing.replaceWithText (oldText));
        root->view.status.clear();

        stwui::exportChosenFile (*root, folder.getChildFile (c.typed));
        auto* question = findWindow<juce::AlertWindow>();
        if (c.answer == nullptr)
        {
            EXPECT_EQ (question, nullptr);
        }
        else
        {
            ASSERT_NE (question, nullptr);
            EXPECT_EQ (existing.loadFileAsString(), oldText) << "nothing is written before the answer";
            EXPECT_TRUE (root->view.status.isEmpty());
            // The words of the dialog's own question, naming the file that would be replaced.
            EXPECT_EQ (question->getName(), "File already exists");
            EXPECT_EQ (question->getDescription(),
                       "File already exists. There's already a file called: " + target.getFullPathName() +
                           "\n\nAre you sure you want to overwrite it?");
            auto* answer = findButton (*question, c.answer);
            ASSERT_NE (answer, nullptr);
            answer->triggerClick();
            ASSERT_TRUE (runMessageLoopUntil ([] { return findWindow<juce::AlertWindow>() == nullptr; }));
            editortest::runMessageLoopFor (50);
        }

        if (c.written)
        {
            EXPECT_EQ (root->view.status, "Exported groove.mid");
            const auto midiFile = readMidiFile (target);
            ASSERT_NE (midiFile, nullptr);
            EXPECT_EQ (midiFile->getNumTracks(), 7);
        }
        else
        {
            EXPECT_TRUE (root->view.status.isEmpty()) << "a refused overwrite is as a cancelled dialog";
            EXPECT_EQ (target.loadFileAsString(), oldText);
        }
        if (existing != target)
        {
            EXPECT_EQ (existing.loadFileAsString(), oldText) << "the typed name is never written";
        }
        folder.deleteRecursively();
        folder.createDirectory();
    }
}

TEST_F (ExportQuestion, AnAnswerAfterTheEditorClosedDoesNothing)
{
    const auto target = folder.getChildFile ("groove.mid");
    ASSERT_TRUE (target.replaceWithText ("an older export"));
    stwui::exportChosenFile (*root, folder.getChildFile ("groove.txt"));
    auto* question = findWindow<juce::AlertWindow>();
    ASSERT_NE (question, nullptr);
    root.reset();

    findButton (*question, "Overwrite")->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findWindow<juce::AlertWindow>() == nullptr; }));
    EXPECT_EQ (target.loadFileAsString(), "an older export");
}
} // namespace

namespace
{
// EXPORT MIDI opens a real dialog. Without zenity or kdialog (as here) the dialog is JUCE's own,
// which the test can read and press.
class ExportDialog : public ExportQuestion
{
protected:
    void SetUp() override
    {
        ExportQuestion::SetUp();
        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "a system file dialog is installed; this test drives JUCE's own";
    }

    static juce::FileChooserDialogBox* openDialog() { return findWindow<juce::FileChooserDialogBox>(); }
};

TEST_F (ExportDialog, ExportMidiAsksWhereAndWritesWhatTheUserTyped)
{
    click (tog (exportMidi));
    ASSERT_NE (root->view.exportChooser, nullptr) << "the view state owns the running dialog";
    EXPECT_TRUE (root->view.status.isEmpty()) << "the click returns at once";

    ASSERT_TRUE (runMessageLoopUntil ([] { return openDialog() != nullptr; }));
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
    auto* save = findButton (*dialog, "Save");
    ASSERT_NE (save, nullptr);
    save->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return root->view.status.isNotEmpty(); }));
    EXPECT_EQ (root->view.status, "Exported groove.mid");
    EXPECT_NE (readMidiFile (exportFolder.getChildFile ("groove.mid")), nullptr);
    EXPECT_FALSE (exportFolder.getChildFile ("groove.txt").exists());
}

TEST_F (ExportDialog, ANameTheDialogChangesToOneThatIsTakenIsAskedAbout)
{
    const auto taken = getExportFolder().getChildFile ("groove.mid");
    ASSERT_TRUE (taken.replaceWithText ("an older export"));
    click (tog (exportMidi));
    ASSERT_TRUE (runMessageLoopUntil ([] { return openDialog() != nullptr; }));
    auto* dialog = openDialog();
    findChild<juce::FileBrowserComponent> (*dialog)->setFileName ("groove.txt");
    findButton (*dialog, "Save")->triggerClick();

    ASSERT_TRUE (runMessageLoopUntil ([] { return findWindow<juce::AlertWindow>() != nullptr; }));
    EXPECT_EQ (taken.loadFileAsString(), "an older export");
    findButton (*findWindow<juce::AlertWindow>(), "Cancel")->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return findWindow<juce::AlertWindow>() == nullptr; }));
    editortest::runMessageLoopFor (100);
    EXPECT_EQ (taken.loadFileAsString(), "an older export");
    EXPECT_TRUE (root->view.status.isEmpty());
}

TEST_F (ExportDialog, ACancelledDialogWritesNothing)
{
    click (tog (exportMidi));
    ASSERT_TRUE (runMessageLoopUntil ([] { return openDialog() != nullptr; }));
    auto* cancel = findButton (*openDialog(), "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (runMessageLoopUntil ([] { return openDialog() == nullptr; }));
    editortest::runMessageLoopFor (100);
    EXPECT_TRUE (root->view.status.isEmpty());
    EXPECT_TRUE (getExportFolder().findChildFiles (juce::File::findFiles, true).isEmpty());

    // A second export replaces the first chooser; closing the editor ends a running dialog.
    click (tog (exportMidi));
    ASSERT_TRUE (runMessageLoopUntil ([] { return openDialog() != nullptr; }));
    root.reset();
    EXPECT_TRUE (runMessageLoopUntil ([] { return openDialog() == nullptr; }));
}
} // namespace
