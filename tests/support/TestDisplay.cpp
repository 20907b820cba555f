#include "TestDisplay.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
namespace testdisplay
{
// Windows always has its desktop (under Wine, the X server the test runner gave the process).
bool startPrivateDisplay()
{
    return true;
}
} // namespace testdisplay
#else
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace testdisplay
{
namespace
{
constexpr const char* unconnectable = "unix:/nonexistent"; // XOpenDisplay fails on it at once

bool startedWithDisplay()
{
    static const bool given = []
    {
        const char* display = std::getenv ("DISPLAY");
        return display != nullptr && *display != 0 && juce::String (display) != unconnectable;
    }();
    return given;
}

[[maybe_unused]] const bool headlessUnlessGiven = []
{
    if (!startedWithDisplay())
        setenv ("DISPLAY", unconnectable, 1);
    return true;
}();

// The private server runs under a small shell watchdog that ends it once this process is gone,
// however it ends. (Xvfb -terminate would end it when its last client leaves, which a plug-in
// module unloaded before the host connects already is.)
juce::String serverCommand (int display)
{
    return "Xvfb :" + juce::String (display) +
           " -displayfd 1 -screen 0 2560x1600x24 -nolisten tcp 2>/dev/null & server=$!; "
           "while kill -0 " +
           juce::String (getpid()) +
           " 2>/dev/null && kill -0 $server 2>/dev/null; do sleep 1; done; kill $server 2>/dev/null";
}
// JUCE applications install an X error handler that reports an error and carries on; a test
// process is no JUCE application, so Xlib's default handler would end it at the first error.
// A fresh server without a window manager gives some: JUCE sets window properties named by
// atoms that only a window manager creates. This handler carries on likewise.
int reportXError (void*, void*)
{
    static bool reported = false;
    if (!reported)
        std::fprintf (stderr,
                      "(an X error, carried on from as JUCE applications do; further ones silently)\n");
    reported = true;
    return 0;
}

void carryOnAfterXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            setHandler (reportXError);
}
} // namespace

bool startPrivateDisplay()
{
    if (startedWithDisplay())
    {
        carryOnAfterXErrors();
        return true;
    }

    static std::unique_ptr<juce::ChildProcess> watchdog;
    if (watchdog != nullptr)
        return true;

    // Numbers well away from the low ones that people and xvfb-run use; a number in use makes
    // Xvfb exit at once, and the next one is tried.
    const int first = 1000 + static_cast<int> (getpid() % 20000);
    for (int display = first; display < first + 40; ++display)
    {
        auto server = std::make_unique<juce::ChildProcess>();
        if (!server->start (juce::StringArray{ "sh", "-c", serverCommand (display) },
                            juce::ChildProcess::wantStdOut))
            return false;

        // -displayfd writes the number once the server accepts clients; EOF means it gave up.
        juce::String reported;
        char c = 0;
        while (server->readProcessOutput (&c, 1) == 1 && c != '\n')
            reported += juce::String::charToString (c);

        if (reported.trim().getIntValue() == display && reported.trim().isNotEmpty())
        {
            setenv ("DISPLAY", (":" + juce::String (display)).toRawUTF8(), 1);
            watchdog = std::move (server);
            carryOnAfterXErrors();
            return true;
        }
    }
    return false;
}
} // namespace testdisplay
#endif
