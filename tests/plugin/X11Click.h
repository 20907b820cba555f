#pragma once

// A left click at a point of an X window, delivered to the innermost window there as the X server
// delivers a user's click (a press, then a release), through a connection of its own to the
// display. Kept apart from the tests because Xlib's macros clash with GoogleTest's names.
// False when there is no display.
bool clickX11Window (unsigned long window, int x, int y);
