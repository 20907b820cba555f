#pragma once

#include <memory>

// A top-level Win32 window standing in for the host's, for an editor to be embedded in. Kept apart
// from the tests because windows.h's macros clash with GoogleTest's and the CLAP declarations' names.
// Runs the host's message loop a while: what is queued for this thread's windows, JUCE's hidden
// message window among them, is dispatched.
void runHostMessageLoop();

class HostWin32Window
{
public:
    // Null when no window could be made.
    static std::unique_ptr<HostWin32Window> open (int width, int height);
    ~HostWin32Window();

    void* handle() const { return window; } // the HWND
    bool hasChildWindow() const;            // something was embedded in it
    void sync() const { runHostMessageLoop(); }

private:
    HostWin32Window() = default;
    void* window = nullptr;
};
