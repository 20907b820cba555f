/*
 * Makes a bare popup window and pumps the calling thread's message queue. Opening and destroying
 * it each end with a pump. Win32 ties a window to its creating thread, so open, pump and destroy
 * on one thread.
 */
#include "HostWin32Window.h"

#include <windows.h>

namespace
{
constexpr const wchar_t* className = L"CorvaneTestHostWindow";

bool registerClass()
{
    // Registering the same class name twice fails, so the static does it once and keeps the
    // result, even a failure.
    static const bool registered = []
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = className;
        return RegisterClassW (&windowClass) != 0;
    }();
    return registered;
}
} // namespace

std::unique_ptr<HostWin32Window> HostWin32Window::open (int width, int height)
{
    if (!registerClass())
        return nullptr;
    // Frameless, as the view a host hands a plug-in is: the editor's place in it is (0, 0).
    HWND hwnd = CreateWindowExW (0, className, L"Corvane test host", WS_POPUP | WS_CLIPCHILDREN, 0, 0, width,
                                 height, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    if (hwnd == nullptr)
        return nullptr;
    ShowWindow (hwnd, SW_SHOW);
    // make_unique cannot reach the private constructor.
    std::unique_ptr<HostWin32Window> result (new HostWin32Window());
    result->window = hwnd;
    result->sync();
    return result;
}

HostWin32Window::~HostWin32Window()
{
    DestroyWindow (static_cast<HWND> (window));
    sync();
}

bool HostWin32Window::hasChildWindow() const
{
    return GetWindow (static_cast<HWND> (window), GW_CHILD) != nullptr;
}

void runHostMessageLoop()
{
    // Ten passes with 5 ms sleeps take roughly 50 ms, so messages posted between passes are
    // dispatched too.
    for (int pass = 0; pass < 10; ++pass)
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (5);
    }
}
