#include "ActionsTestSupport.h"

#include "core/Parameters.h"

namespace
{
using namespace actionstest;

class ActionsThreadsTest : public ActionsFixture
{
};

// Every kind of action, over and over, while a host's audio thread plays the pattern: the
// session lock and the atomics must keep the two threads apart (run under ThreadSanitizer).
TEST_F (ActionsThreadsTest, ActionsRunWhileTheAudioThreadPlays)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("threads", "");
    ASSERT_TRUE (folder.createDirectory());
    startInternalTransport();
    {
        editortest::AudioThread audio (*processor);

        for (int round = 0; round < 40; ++round)
        {
            selectTrack (round % trackCount);
            click (tog (firstScene + round % 8)); // store, later recall
            click (tog (record));                 // arm and disarm
            drag (val (pulses), (float)(round % 7 - 3) * 20.0f);
            wheel (val (rotate), 1.0f);
            wheel (val (transpose), round % 2 == 0 ? 1.0f : -1.0f);
            choose (pick (repeats), round % 3);
            choose (pick (sound), round % 40);
            val (level).setValue ((float)(round * 7 % 100));
            click (tog (round % 2 == 0 ? humanize : newNotes));
            stwui::onSceneMenu (*root, (round + 3) % 8) (round % 3);
            if (round % 10 == 9)
                click (tog (round % 20 == 9 ? clearAll : newSession));
            if (round % 13 == 0)
                stwui::exportChosenFile (*root, folder.getChildFile ("take" + juce::String (round) + ".mid"));
            click (tog (clearTrack));
            tick();
            juce::Thread::sleep (1);
        }

        // The audio thread kept running.
        const int blocksBefore = audio.blocksProcessed();
        for (int i = 0; i < 500 && audio.blocksProcessed() < blocksBefore + 5; ++i)
            juce::Thread::sleep (2);
        EXPECT_GE (audio.blocksProcessed(), blocksBefore + 5);
    }
    // Once it has stopped, the editor's copy follows the session it played.
    tick();
    EXPECT_TRUE (patternsEqual (root->view.snapshot, sessionCopy().current));
    folder.deleteRecursively();
}
} // namespace
