#pragma once

#include <memory>

// A top-level X11 window standing in for the host's, for an editor to be embedded in. Kept apart
// from the tests because Xlib's macros (None, Bool, ...) clash with GoogleTest's names.
class HostX11Window
{
public:
    // Null when there is no X display.
    static std::unique_ptr<HostX11Window> open (int width, int height);
    ~HostX11Window();

    unsigned long id() const { return window; }
    bool hasChildWindow() const; // something was embedded in it
    void sync() const;

private:
    HostX11Window() = default;
    void* display = nullptr;
    unsigned long window = 0;
};
