#include "EditorTestSupport.h"

#include <cstdlib>

// JUCE's own one-message step of its dispatch loop (juce_events, Linux and Windows).
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace editortest
{
namespace
{
// Every test process starts from an empty HOME of its own, before any test runs.
struct FreshHomeEnvironment : ::testing::Environment
{
    void SetUp() override { useFreshHome(); }
};
[[maybe_unused]] auto* const freshHome = ::testing::AddGlobalTestEnvironment (new FreshHomeEnvironment);

struct TemporaryFolders
{
    ~TemporaryFolders()
    {
        for (auto& folder : folders)
            folder.deleteRecursively();
    }
    juce::Array<juce::File> folders;
};

// Ends the private X server when the process ends; Xvfb -terminate also ends it when its last
// client (this process) disconnects, should the process die first.
struct PrivateDisplay
{
    ~PrivateDisplay()
    {
        if (server.isRunning())
            server.kill();
    }
    juce::ChildProcess server;
};
} // namespace

juce::File useFreshHome()
{
    static TemporaryFolders temporaries;
    const auto home = juce::File::createTempFile ("corvane-home");
    home.createDirectory();
    temporaries.folders.add (home);
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return home;
}

bool startPrivateDisplay()
{
    if (const char* display = std::getenv ("DISPLAY"); display != nullptr && *display != 0)
        return true;

    static PrivateDisplay privateDisplay;
    if (privateDisplay.server.isRunning())
        return true;

    // -displayfd picks a free display number and writes it once the server accepts clients.
    if (!privateDisplay.server.start (juce::StringArray{ "Xvfb", "-displayfd", "1", "-screen", "0",
                                                         "2560x1600x24", "-nolisten", "tcp", "-terminate" },
                                      juce::ChildProcess::wantStdOut))
        return false;

    juce::String number;
    char c = 0;
    while (privateDisplay.server.readProcessOutput (&c, 1) == 1 && c != '\n')
        number += juce::String::charToString (c);
    if (number.trim().isEmpty())
        return false;

    setenv ("DISPLAY", (":" + number.trim()).toRawUTF8(), 1);
    return true;
}

void runMessageLoopFor (int milliseconds)
{
    // runDispatchLoopUntil needs modal loops, which this build switches off; this is its loop.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::Point<float> downPosition, juce::ModifierKeys modifiers, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition,
                             now, clicks, position != downPosition);
}

juce::Image paintImage (juce::Component& component, float scale)
{
    const auto width = juce::roundToInt (static_cast<float> (component.getWidth()) * scale);
    const auto height = juce::roundToInt (static_cast<float> (component.getHeight()) * scale);
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale)
{
    return image.getPixelAt (static_cast<int> (x * scale), static_cast<int> (y * scale));
}

struct RepaintCounter::Recorder : juce::CachedComponentImage
{
    explicit Recorder (juce::Component& c)
        : owner (c)
    {
    }
    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        areas.add (owner.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& owner;
    juce::Array<juce::Rectangle<int>> areas;
};

RepaintCounter::RepaintCounter (juce::Component& c)
    : component (c)
    , recorder (new Recorder (c))
{
    component.setCachedComponentImage (recorder);
    component.setVisible (true);
    reset(); // becoming visible is not a repaint of the component's own
}

RepaintCounter::~RepaintCounter()
{
    component.setCachedComponentImage (nullptr);
}

int RepaintCounter::count() const
{
    return recorder->areas.size();
}

const juce::Array<juce::Rectangle<int>>& RepaintCounter::areas() const
{
    return recorder->areas;
}

bool RepaintCounter::repainted (juce::Rectangle<int> area) const
{
    for (const auto& requested : recorder->areas)
        if (requested.contains (area))
            return true;
    return false;
}

void RepaintCounter::reset()
{
    recorder->areas.clearQuick();
}

void EditorFixture::playBlocks (int blocks)
{
    processor->setParameterValue (ParameterIds::sync, 0.0f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        processor->processBlock (buffer, midi);
    }
}

AudioThread::AudioThread (StepwrightProcessor& processor, int blockSize)
    : thread (
          [this, &processor, blockSize]
          {
              juce::AudioBuffer<float> buffer (2, blockSize);
              juce::MidiBuffer midi;
              midi.ensureSize (4096);
              while (!stop.load())
              {
                  midi.clear();
                  processor.processBlock (buffer, midi);
                  blocks.fetch_add (1);
              }
          })
{
}

AudioThread::~AudioThread()
{
    stop.store (true);
    thread.join();
}
} // namespace editortest
