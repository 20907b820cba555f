// The editor surface's costs on the message thread, on a stwui::Root with a real processor,
// painted into an image at design size as a window would paint it:
// - a timer tick that changes nothing (the editor at rest);
// - a tick while all 16 playheads move, with the repaints it causes (the editor while playing);
// - the starter pattern playing at 124 BPM for 10 s, at scale 1.0 and 1.75: 303 ticks, each
//   after 33 ms of the real processor's audio, with the repaints each causes painted as a window
//   would paint them (the average and the worst tick);
// - a full paint of the surface at scale 1.0 and 1.75 (opening, resizing, a look change).
// Unless said otherwise, each figure is the median time of many runs, in milliseconds, with the
// spread beside it.

#include "core/Parameters.h"
#include "core/StepwrightProcessor.h"
#include "editor/Palette.h"
#include "editor/Root.h"
#include "support/RepaintRecorder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
struct Figures
{
    double median, lowest, highest;
};

double millisecondsSince (juce::int64 start)
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1000.0;
}

Figures measure (int runs, const std::function<void (int)>& run)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        run (i);
        times.push_back (millisecondsSince (start));
    }
    std::sort (times.begin(), times.end());
    return { times[times.size() / 2], times.front(), times.back() };
}

void print (const char* what, const Figures& f)
{
    std::printf ("%-58s %9.4f ms  (%.4f .. %.4f)\n", what, f.median, f.lowest, f.highest);
}

// Paints the requested areas as the window would: one paint clipped to all of them, each area
// scaled to the window's pixels and rounded outward.
void paintAreas (juce::Component& root, juce::Image& image, const juce::Array<juce::Rectangle<int>>& areas,
                 float scale = 1.0f)
{
    if (areas.isEmpty())
        return;
    juce::RectangleList<int> clip;
    for (const auto& area : areas)
        clip.add ((area.toFloat() * scale).getSmallestIntegerContainer());
    juce::Graphics g (image);
    g.reduceClipRegion (clip);
    g.addTransform (juce::AffineTransform::scale (scale));
    root.paintEntireComponent (g, true);
}

// The starter pattern playing at its 124 BPM for 10 s on a fresh processor and editor surface.
void playStarterPattern (float scale)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 396, blocksPerTick = 4; // 1584 samples: 33 ms
    constexpr int ticks = 303;                        // 10 s

    StepwrightProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    processor.setParameterValue (ParameterIds::sync, 0.0f);
    stwui::Root root (processor);
    root.setVisible (true);
    auto* dirty = new repaints::RepaintRecorder (root);
    root.setCachedComponentImage (dirty); // owned by the root

    juce::Image image (juce::Image::ARGB, juce::roundToInt (stwui::Root::designWidth * scale),
                       juce::roundToInt (stwui::Root::designHeight * scale), true, juce::SoftwareImageType());
    paintAreas (root, image, { root.getLocalBounds() }, scale);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    processor.engine.running.store (true);
    double total = 0.0, worst = 0.0;
    int areas = 0;
    for (int tick = 0; tick < ticks; ++tick)
    {
        for (int b = 0; b < blocksPerTick; ++b)
        {
            midi.clear();
            processor.processBlock (buffer, midi);
        }
        dirty->areas.clearQuick();
        const auto start = juce::Time::getHighResolutionTicks();
        root.timerCallback();
        paintAreas (root, image, dirty->areas, scale);
        const double ms = millisecondsSince (start);
        total += ms;
        worst = std::max (worst, ms);
        areas += dirty->areas.size();
    }

    char what[80];
    std::snprintf (what, sizeof what, "starter pattern at 124 BPM, scale %.2f: tick and repaints", scale);
    std::printf ("%-58s %9.4f ms  (average of %d; worst %.4f)\n", what, total / ticks, ticks, worst);
    std::printf ("%-58s %9.1f\n", "  areas asked to repaint per tick", (double)areas / ticks);
    root.setCachedComponentImage (nullptr);
}
} // namespace

int main()
{
    // Headless: no X server is needed, and none at ":0" is joined by accident.
    if (std::getenv ("DISPLAY") == nullptr)
        setenv ("DISPLAY", "unix:/nonexistent", 1);
    juce::ScopedJuceInitialiser_GUI gui;
    setPalette (false);

    StepwrightProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    stwui::Root root (processor);
    root.setVisible (true);
    auto* dirty = new repaints::RepaintRecorder (root);
    root.setCachedComponentImage (dirty); // owned by the root

    juce::Image image (juce::Image::ARGB, stwui::Root::designWidth, stwui::Root::designHeight, true,
                       juce::SoftwareImageType());
    paintAreas (root, image, { root.getLocalBounds() });

    std::printf ("Editor surface, %d controls, design size %d x %d\n", root.controls.size(),
                 stwui::Root::designWidth, stwui::Root::designHeight);

    root.timerCallback();
    dirty->areas.clearQuick();
    const auto idle = measure (20000, [&] (int) { root.timerCallback(); });
    print ("idle tick (nothing changed)", idle);
    std::printf ("%-58s %9d\n", "  areas it asked to repaint", dirty->areas.size());

    auto& engine = processor.engine;
    const auto playing = measure (2000,
                                  [&] (int tick)
                                  {
                                      for (int t = 0; t < trackCount; ++t)
                                          engine.currentStep[(size_t)t].store ((tick + t) % 16);
                                      dirty->areas.clearQuick();
                                      root.timerCallback();
                                      paintAreas (root, image, dirty->areas);
                                  });
    print ("tick with 16 moving playheads, and its repaints painted", playing);

    const auto playingTickOnly = measure (2000,
                                          [&] (int tick)
                                          {
                                              for (int t = 0; t < trackCount; ++t)
                                                  engine.currentStep[(size_t)t].store ((tick + t + 1) % 16);
                                              root.timerCallback();
                                          });
    print ("  of which the tick alone", playingTickOnly);

    for (const float scale : { 1.0f, 1.75f })
        playStarterPattern (scale);

    for (const float scale : { 1.0f, 1.75f })
    {
        juce::Image scaled (juce::Image::ARGB, juce::roundToInt (stwui::Root::designWidth * scale),
                            juce::roundToInt (stwui::Root::designHeight * scale), true,
                            juce::SoftwareImageType());
        const auto full = measure (200,
                                   [&] (int)
                                   {
                                       juce::Graphics g (scaled);
                                       g.addTransform (juce::AffineTransform::scale (scale));
                                       root.paintEntireComponent (g, true);
                                   });
        char what[64];
        std::snprintf (what, sizeof what, "full paint at scale %.2f (%d x %d)", scale, scaled.getWidth(),
                       scaled.getHeight());
        print (what, full);
    }

    root.setCachedComponentImage (nullptr);
    return 0;
}
