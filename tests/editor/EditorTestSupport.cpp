/*
 * Gives editor tests a home folder, windows, mouse events, images to compare, repaint records and
 * a running processor. A global environment makes the first home before any test, and each further
 * call makes another and moves HOME and the settings folder to it. HeadlessWindow goes onto JUCE's
 * desktop with a peer that only keeps its bounds, so mouse moves take JUCE's usual path without a
 * display. The message loop runs only inside the two functions that pump it.
 */
#include "EditorTestSupport.h"

#include "support/Environment.h"
#include "support/RepaintRecorder.h"
#include "support/TestDisplay.h"

#include <cstdlib>
#include <unistd.h>

// JUCE's own one-message step of its dispatch loop (juce_events, Linux and Windows).
namespace juce
{
// Declared by hand, so the parameters must match JUCE's definition or linking fails.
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
// The initialiser does the work: it registers the environment before main runs. GoogleTest owns
// the object and deletes it, so nothing here may.
[[maybe_unused]] auto* const freshHome = ::testing::AddGlobalTestEnvironment (new FreshHomeEnvironment);

struct TemporaryFolders
{
    // The one object of this type is a static in useFreshHome, so this runs at process exit; homes
    // that a newer one has replaced stay on disk until then.
    ~TemporaryFolders()
    {
        for (auto& folder : folders)
            folder.deleteRecursively();
    }
    juce::Array<juce::File> folders;
};

} // namespace

static juce::File& lastFreshHome()
{
    // A static inside a function exists from its first use on, whatever the order of static
    // initialisation. It is an empty File until useFreshHome assigns it.
    static juce::File home;
    return home;
}

juce::File freshHome()
{
    return lastFreshHome();
}

juce::File useFreshHome()
{
    // Named by process id and count: processes that start in the same millisecond would draw the
    // same random temporary name.
    static TemporaryFolders temporaries;
    // The list only grows, so no name comes twice in a process: process 4711 gets names ending in
    // 4711-0, then 4711-1.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("corvane-home-" + juce::String (getpid()) + "-" +
                                         juce::String (temporaries.folders.size()));
    // Process ids are used again, so a process that never reached its exit may have left a folder
    // of this name. Deleting it first keeps the new home empty.
    home.deleteRecursively();
    home.createDirectory();
    temporaries.folders.add (home);
    lastFreshHome() = home;
    setEnvironmentVariable ("HOME", home.getFullPathName().toRawUTF8());
    // The settings folder follows HOME on Linux only: set it for every system alike.
    setApplicationDataFolder (home.getChildFile (".config"));
    return home;
}

namespace
{
// A window-system peer that is no window: it keeps its bounds, maps screen and window
// coordinates by its position, and draws nothing.
class HeadlessPeer : public juce::ComponentPeer
{
public:
    // Copies the component's bounds once, at creation, so the component needs its size before it
    // goes onto the desktop.
    HeadlessPeer (juce::Component& component, int styleFlags)
        : juce::ComponentPeer (component, styleFlags)
        , bounds (component.getBounds())
    {
    }

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override
    {
        // With bounds at (100, 50), the local point (5, 8) becomes (105, 58) on the screen;
        // globalToLocal takes the same offset off again.
        return p + bounds.getPosition().toFloat();
    }
    juce::Point<float> globalToLocal (juce::Point<float> p) override
    {
        return p - bounds.getPosition().toFloat();
    }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> localPos, bool) const override
    {
        // The point is relative to the peer, so the position is dropped before the test: a peer
        // 200 wide contains x from 0 to 199 wherever it is.
        return bounds.withZeroOrigin().contains (localPos);
    }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return true; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
};
} // namespace

HeadlessWindow::HeadlessWindow (juce::Component& c)
    : content (c)
{
    // Local bounds start at (0, 0), so window and screen coordinates agree. This comes before
    // addToDesktop, which makes the peer that copies these bounds.
    setBounds (c.getLocalBounds());
    addAndMakeVisible (content);
    addToDesktop (0);
    setVisible (true);
}

HeadlessWindow::~HeadlessWindow()
{
    // The content belongs to the caller: it is only detached here, and it must still exist at this
    // point.
    removeFromDesktop();
    removeChildComponent (&content);
}

juce::ComponentPeer* HeadlessWindow::createNewPeer (int styleFlags, void*)
{
    // Called by addToDesktop; the component then owns the peer and deletes it when it leaves the
    // desktop.
    return new HeadlessPeer (*this, styleFlags);
}

void HeadlessWindow::moveMouseTo (juce::Point<float> position)
{
    auto* peer = getPeer();
    jassert (peer != nullptr);
    // Empty modifiers mean no button is held, so JUCE takes this as a plain move and works out
    // which component is under the mouse.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
}

std::vector<juce::Component*> desktopWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        bool clicksHere = false, clicksOnChildren = false;
        window->getInterceptsMouseClicks (clicksHere, clicksOnChildren);
        if (clicksHere || clicksOnChildren)
            windows.push_back (window);
    }
    return windows;
}

bool startPrivateDisplay()
{
    if (!testdisplay::startPrivateDisplay())
        return false;
    // A display server alone is not enough: JUCE must also have found a screen on it. This is the
    // first use of the Desktop here, after the server is up.
    return juce::Desktop::getInstance().getDisplays().displays.size() > 0;
}

void runMessageLoopFor (int milliseconds)
{
    // runDispatchLoopUntil needs modal loops, which this build switches off; this is its loop.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    // Sleeps only when the queue is empty, so waiting messages are handled back to back. The time
    // is checked between messages, so a long callback can run past the end.
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

bool runMessageLoopUntil (const std::function<bool()>& condition)
{
    // Up to 500 turns of 10 ms, so about five seconds at least before giving up. A condition that
    // already holds runs no messages. It is asked again for the result, so it must bear repeated
    // calls.
    for (int i = 0; i < 500 && !condition(); ++i)
        runMessageLoopFor (10);
    return condition();
}

juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    return findChild<juce::TextButton> (parent, [&text] (juce::TextButton& button)
                                        { return button.getButtonText() == text; });
}

juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::Point<float> downPosition, juce::ModifierKeys modifiers, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    // The last argument marks the event as dragged whenever the two points differ. The press and
    // the event carry the same time, so no hold time can be read from it.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, downPosition,
                             now, clicks, position != downPosition);
}

juce::Image paintImage (juce::Component& component, float scale)
{
    // Sizes are rounded to whole pixels: a width of 33 at scale 1.25 is 41.25 and gives 41.
    const auto width = juce::roundToInt (static_cast<float> (component.getWidth()) * scale);
    const auto height = juce::roundToInt (static_cast<float> (component.getHeight()) * scale);
    // The software image type keeps the pixels in memory, and the image starts out transparent, so
    // what the component leaves unpainted stays transparent.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // The flag ignores the component's own alpha, so a faded component is painted at full
    // strength.
    component.paintEntireComponent (g, true);
    return image;
}

juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale)
{
    // Coordinates are cut, not rounded: (10.6, 4.2) at scale 2 reads pixel (21, 8).
    return image.getPixelAt (static_cast<int> (x * scale), static_cast<int> (y * scale));
}

juce::Image drawnOnto (const juce::Image& without, std::initializer_list<TextRule> texts)
{
    // A juce::Image shares its pixels when copied plainly, so without createCopy the texts would
    // also land in the caller's image.
    auto image = without.createCopy();
    juce::Graphics g (image);
    for (const auto& rule : texts)
    {
        g.setColour (rule.colour);
        g.setFont (rule.font);
        g.drawText (rule.text, rule.box, rule.justification, rule.ellipsis);
    }
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    jassert (a.getBounds() == b.getBounds());
    // An area from x = -5, 10 wide and 10 high, leaves columns 0 to 4, so at most 50 pixels can
    // differ.
    const auto inside = area.getIntersection (a.getBounds());
    int differing = 0;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differing;
}

RepaintCounter::RepaintCounter (juce::Component& c)
    : component (c)
    , recorder (new repaints::RepaintRecorder (c))
{
    // The component takes ownership of the recorder, which is why the member is a raw pointer.
    component.setCachedComponentImage (recorder);
    component.setVisible (true);
    reset(); // becoming visible is not a repaint of the component's own
}

RepaintCounter::~RepaintCounter()
{
    // Replacing the cached image deletes the recorder and lets the component repaint as usual
    // again.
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
    // One request must cover the whole area: two that each cover half of it do not count.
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
        // The buffer is used for every block, so events left from the last one would otherwise
        // come in as input.
        midi.clear();
        processor->processBlock (buffer, midi);
    }
}

// The thread is the last member, so stop and blocks are initialised before it starts to use them.
// The processor is held by reference and must outlive this object.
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
                  // Counted after the call returns, so a count of 1 means one whole block is done.
                  blocks.fetch_add (1);
              }
          })
{
}

AudioThread::~AudioThread()
{
    // Set before the join, which would otherwise wait for ever. The loop reads the flag between
    // blocks, so a block under way is finished first.
    stop.store (true);
    thread.join();
}
} // namespace editortest
