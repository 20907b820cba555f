#pragma once

// Shared support for the editor tests.
//
// GUI environment: TestMain's juce::ScopedJuceInitialiser_GUI provides the message manager. The
// tests construct real components and call them directly (mouse handlers with events made here,
// timerCallback for a tick, paints into a juce::Image); the message loop does not run unless a
// test runs it (runMessageLoopFor), so a Root's own 33 ms timer never fires behind a test's back.
//
// Headless: nothing here needs a display, and a process started without DISPLAY stays headless
// (support/TestDisplay.h keeps JUCE off any server at ":0"). A test that needs components on
// the desktop (a component under the mouse, a peer) puts them into a HeadlessWindow: a real
// top-level window of JUCE's desktop whose peer is a stand-in instead of an X window, so the
// mouse can be moved over it with moveMouseTo, exactly as the window system would report it.
// Real windows (popup menus, file dialogs) need an X server: such a test calls
// startPrivateDisplay() first thing, which gives its process a private Xvfb when ctest has none.
//
// Settings: every test process gets a fresh empty HOME (set before any test runs), so the
// user's application-data (~/.config) and music folders are never read or written;
// useFreshHome() gives a test a new empty one of its own.

#include "core/StepwrightProcessor.h"
#include "editor/Palette.h"
#include "editor/Root.h"

#include "support/RepaintRecorder.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace editortest
{
// Points HOME at a new empty temporary folder (removed at exit) and returns it; the settings
// folders are in its ".config", as on Linux.
juce::File useFreshHome();
// The folder the last useFreshHome() made: the test's own place for files (on Windows the
// system's home folder does not follow HOME, so it is no place for them).
juce::File freshHome();

// A real X display for this process (support/TestDisplay.h: the given DISPLAY, else a private
// Xvfb; X errors are reported and carried on from), for tests that need real windows, such as
// popup menus. Call it first thing in the test, before anything touches juce::Desktop; false
// when no display could be had or JUCE met the desktop without one.
bool startPrivateDisplay();

// The windows on JUCE's desktop, in its order, without the drop-shadow windows JUCE puts around a
// popup menu on Windows (windows that take no mouse clicks).
std::vector<juce::Component*> desktopWindows();

// A top-level window on JUCE's desktop, at screen position (0, 0), without a native window.
class HeadlessWindow : public juce::Component
{
public:
    explicit HeadlessWindow (juce::Component& content);
    ~HeadlessWindow() override;

    // The main mouse source moves to this point of the window (window coordinates).
    void moveMouseTo (juce::Point<float> position);

private:
    juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindowToAttachTo) override;
    juce::Component& content;
};

// Runs the message loop for this long (async menus, posted callbacks).
void runMessageLoopFor (int milliseconds);

// Runs the message loop until the condition holds or a generous time has passed; the condition.
bool runMessageLoopUntil (const std::function<bool()>& condition);

// The first component of this class inside parent (depth first), that matches if a test is given.
template <typename ChildType>
ChildType* findChild (juce::Component& parent, const std::function<bool (ChildType&)>& matches = nullptr)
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

// The first window of this class on JUCE's desktop (a dialog, a question), or nullptr.
template <typename WindowType>
WindowType* findWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<WindowType*> (desktop.getComponent (i)))
            return window;
    return nullptr;
}

// The button with this text inside the component, or nullptr.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text);

// A mouse event of the main mouse source on component, at position (component coordinates),
// with the mouse-down point at downPosition.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::Point<float> downPosition, juce::ModifierKeys modifiers = {},
                             int clicks = 1);
inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                    juce::ModifierKeys modifiers = {}, int clicks = 1)
{
    return mouseEvent (component, position, position, modifiers, clicks);
}

// Paints the component (and its children) into an image of its size times scale.
juce::Image paintImage (juce::Component& component, float scale = 1.0f);

// The colour at a point of the image, in component units.
juce::Colour pixelAt (const juce::Image& image, float x, float y, float scale = 1.0f);

// A text as a paint rule gives it: which text, in which font and colour, in which box and how
// placed there.
struct TextRule
{
    juce::String text;
    juce::Font font;
    juce::Colour colour;
    juce::Rectangle<float> box;
    juce::Justification justification = juce::Justification::centredLeft;
    bool ellipsis = false;
};

// The texts drawn onto a copy of an image (the component painted without them), with the calls a
// paint makes, in the image's own units. A component that draws the same texts in the same boxes
// gives exactly these pixels, whatever typeface the machine gives the font and however it
// rasterises; a different text, font, colour, box or placing gives others. So compare the
// component's own paint of the same size and units with this, never with text drawn elsewhere
// and moved: glyph positions are kept to 1/256 pixel, and the rounding differs from place to place.
juce::Image drawnOnto (const juce::Image& without, std::initializer_list<TextRule> texts);

// The pixels of the area (clipped to the images) that differ between two images of one size.
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area);

// Records every repaint request that reaches a component: its own and those of its children,
// which JUCE passes up to it (a component repaints only while it and its parents are visible,
// so this makes the component visible), with a RepaintRecorder as the component's cached image.
// The component must outlive the counter.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& component);
    ~RepaintCounter();

    int count() const;
    const juce::Array<juce::Rectangle<int>>& areas() const; // in component coordinates
    bool repainted (juce::Rectangle<int> area) const;       // some request covered all of area
    void reset();

private:
    juce::Component& component;
    repaints::RepaintRecorder* recorder; // owned by the component
};

// The processor with its editor surface, as an editor test starts: the light look, a fresh HOME,
// a prepared processor and a Root that has done its constructor's first tick.
class EditorFixture : public ::testing::Test
{
public:
    EditorFixture()
    {
        useFreshHome();
        setPalette (false);
        processor = std::make_unique<StepwrightProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);
    }

    ~EditorFixture() override
    {
        root.reset();
        processor.reset();
    }

    stwui::Root& makeRoot()
    {
        root = std::make_unique<stwui::Root> (*processor);
        return *root;
    }

    void tick() { root->timerCallback(); }

    // Plays blocks on the processor with the internal transport running (SYNC off).
    void playBlocks (int blocks);

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    std::unique_ptr<StepwrightProcessor> processor;
    std::unique_ptr<stwui::Root> root;
};

// processBlock in a loop on its own thread until stopped, as a host's audio thread would.
class AudioThread
{
public:
    explicit AudioThread (StepwrightProcessor& processor, int blockSize = 512);
    ~AudioThread(); // stops and joins

    int blocksProcessed() const { return blocks.load(); }

private:
    std::atomic<bool> stop{ false };
    std::atomic<int> blocks{ 0 };
    std::thread thread;
};
} // namespace editortest
