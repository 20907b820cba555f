#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if JUCE_LINUX
#include <cstdlib>
#include <string>

// The file dialog is JUCE's own on every machine, whether or not zenity or kdialog is installed.
static void hideSystemFileDialogs()
{
    const char* path = std::getenv ("PATH");
    const std::string ownFirst = std::string (CORVANE_OWN_DIALOGS_DIR) + (path != nullptr ? std::string (":") + path : "");
    setenv ("PATH", ownFirst.c_str(), 1);
}
#endif

int main (int argc, char** argv)
{
   #if JUCE_LINUX
    hideSystemFileDialogs();
   #endif
    // Processor and editor code expects JUCE's message manager to exist.
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
