#pragma once

// X displays for test processes.
//
// JUCE falls back to display ":0.0" when DISPLAY is not set, so a headless test process would
// join any X server that happens to run as :0 on the machine (and die with it). Linking
// TestDisplay.cpp prevents that: before main, an unset DISPLAY is replaced by one that cannot
// connect, so such a process stays headless.
namespace testdisplay
{
// A display for this process: the DISPLAY it was started with, else a private Xvfb on a free
// display number, started once and ended with the process. From then on X errors are reported
// and carried on from, as JUCE applications do. Call it before anything in the process touches
// juce::Desktop. False when no display could be had.
bool startPrivateDisplay();
} // namespace testdisplay
