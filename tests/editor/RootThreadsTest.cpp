#include "EditorTestSupport.h"

#include "core/Parameters.h"
#include "editor/Controls.h"

#include <set>

namespace
{
using editortest::AudioThread;
using editortest::EditorFixture;
using editortest::mouseEvent;

class RootThreadsTest : public EditorFixture
{
};

// The editor's tick, paint, play switch and scale clicks on the message thread while the audio
// thread plays blocks: every shared value crosses through the engine's atomics or the session
// lock (ThreadSanitizer checks that), and the surface sees the playheads move and the tracks flash.
TEST_F (RootThreadsTest, TheTickFollowsTheAudioThreadWhilePlaying)
{
    processor->setParameterValue (ParameterIds::sync, 0.0f);
    processor->engine.running.store (true);
    makeRoot();
    stwui::KeyStrip strip (&root->view);
    strip.setBounds (0, 0, 132, 38);

    std::set<int> stepsSeen;
    float brightestFlash = 0.0f;
    {
        AudioThread audio (*processor);
        for (int i = 0; i < 300 || audio.blocksProcessed() < 1000; ++i)
        {
            tick();
            strip.refresh();
            stepsSeen.insert (root->grid.playStep[0]);
            for (const float flash : root->trackList.flash)
                brightestFlash = std::max (brightestFlash, flash);

            if (i % 40 == 0)
                strip.mouseDown (mouseEvent (strip, { static_cast<float> (i % 132), 20.0f }));
            if (i % 60 == 0)
            {
                root->togglePlay(); // stops, and on the next pass starts again
                root->togglePlay();
            }
            if (i % 100 == 0)
                editortest::paintImage (*root);
            if (i % 7 == 0)
                juce::Thread::yield();
        }
    }
    EXPECT_GE (stepsSeen.size(), 2u) << "the playhead of track 1 moved";
    EXPECT_EQ (brightestFlash, 1.0f) << "a track flashed for a note";
}
} // namespace
