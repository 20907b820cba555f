#include "NativeClick.h"

#include <windows.h>

bool clickNativeWindow (std::uintptr_t window, int x, int y)
{
    auto target = reinterpret_cast<HWND> (window);
    if (!IsWindow (target))
        return false;

    // Down to the innermost child window under the point: the one a real click would reach.
    POINT point{ x, y };
    for (;;)
    {
        const HWND child =
            ChildWindowFromPointEx (target, point, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
        if (child == nullptr || child == target)
            break;
        MapWindowPoints (target, child, &point, 1);
        target = child;
    }

    // Queued as the system queues a user's mouse messages; the caller's message loop delivers them.
    const LPARAM where = MAKELPARAM (point.x, point.y);
    PostMessageW (target, WM_MOUSEMOVE, 0, where);
    PostMessageW (target, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW (target, WM_LBUTTONUP, 0, where);
    return true;
}
