/*
 * Sends a synthetic left click by descending from the given window to its deepest child under the
 * point, then sending that child a press and a release.
 */
#include "NativeClick.h"

#include <X11/Xlib.h>

#include <initializer_list>

bool clickNativeWindow (std::uintptr_t window, int x, int y)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    // Down to the innermost window under the point: the one a real click would reach.
    Window target = static_cast<Window> (window);
    int targetX = x, targetY = y;
    for (;;)
    {
        int childX = 0, childY = 0;
        Window child = None;
        // Source and destination are the same window, so the coordinates stay put and the call
        // only finds the mapped child there, None at the innermost.
        if (!XTranslateCoordinates (display, target, target, targetX, targetY, &childX, &childY, &child) ||
            child == None)
            break;
        Window ignored = None;
        // With a borderless child at (10, 20), the point (50, 50) becomes (40, 30).
        XTranslateCoordinates (display, target, child, targetX, targetY, &childX, &childY, &ignored);
        target = child;
        targetX = childX;
        targetY = childY;
    }

    const Window root = DefaultRootWindow (display);
    int rootX = 0, rootY = 0;
    Window ignored = None;
    XTranslateCoordinates (display, target, root, targetX, targetY, &rootX, &rootY, &ignored);

    for (const bool press : { true, false })
    {
        XEvent event{};
        event.xbutton.type = press ? ButtonPress : ButtonRelease;
        event.xbutton.display = display;
        event.xbutton.window = target;
        event.xbutton.root = root;
        event.xbutton.time = CurrentTime;
        event.xbutton.x = targetX;
        event.xbutton.y = targetY;
        event.xbutton.x_root = rootX;
        event.xbutton.y_root = rootY;
        // X reports the buttons held just before the event, so only the release carries the mask.
        event.xbutton.state = press ? 0 : Button1Mask;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        XSendEvent (display, target, True, press ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    // XSendEvent only buffers; this waits until the server has processed both events.
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}
