#include "HostX11Window.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
// As hosts do, X errors are reported, not fatal (Xlib's own handler ends the process). A display
// without a window manager lacks atoms that JUCE names, which such a handler meets.
int reportXError (Display* display, XErrorEvent* error)
{
    static int reported = 0;
    if (reported++ == 0)
    {
        char text[256] = {};
        XGetErrorText (display, error->error_code, text, sizeof (text));
        std::fprintf (stderr, "X error (reported once) in request %d: %s\n", error->request_code, text);
    }
    return 0;
}
} // namespace

std::unique_ptr<HostX11Window> HostX11Window::open (int width, int height)
{
    XSetErrorHandler (reportXError);
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;

    std::unique_ptr<HostX11Window> result (new HostX11Window());
    result->display = display;
    result->window =
        XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, static_cast<unsigned> (width),
                             static_cast<unsigned> (height), 0, 0, 0);
    XMapWindow (display, result->window);
    XSync (display, False);
    return result;
}

HostX11Window::~HostX11Window()
{
    auto* x = static_cast<Display*> (display);
    XDestroyWindow (x, window);
    XCloseDisplay (x);
}

bool HostX11Window::hasChildWindow() const
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (static_cast<Display*> (display), window, &root, &parent, &children, &count) == 0)
        return false;
    if (children != nullptr)
        XFree (children);
    return count > 0;
}

void HostX11Window::sync() const
{
    XSync (static_cast<Display*> (display), False);
}
