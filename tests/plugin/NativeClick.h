#pragma once

#include <cstdint>

// A left click at a point of a native window (an X window id on Linux, an HWND on Windows),
// delivered to the innermost window there as the window system delivers a user's click (a press,
// then a release). Kept apart from the tests because Xlib's and windows.h's macros clash with
// GoogleTest's names. False when there is no display or no such window.
bool clickNativeWindow (std::uintptr_t window, int x, int y);
