#include "TestDisplay.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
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

// Ends the private X server with the process; Xvfb -terminate also ends it when its last client
// disconnects, should the process die first.
struct PrivateServer
{
    ~PrivateServer()
    {
        if (server != nullptr && server->isRunning())
            server->kill();
    }
    std::unique_ptr<juce::ChildProcess> server;
};
} // namespace

bool startPrivateDisplay()
{
    if (startedWithDisplay())
        return true;

    static PrivateServer privateServer;
    if (privateServer.server != nullptr)
        return privateServer.server->isRunning();

    // Numbers well away from the low ones that people and xvfb-run use; a number in use makes
    // Xvfb exit at once, and the next one is tried.
    const int first = 1000 + static_cast<int> (getpid() % 20000);
    for (int display = first; display < first + 40; ++display)
    {
        auto server = std::make_unique<juce::ChildProcess>();
        if (!server->start (juce::StringArray{ "Xvfb", ":" + juce::String (display), "-displayfd", "1",
                                               "-screen", "0", "2560x1600x24", "-nolisten", "tcp",
                                               "-terminate" },
                            juce::ChildProcess::wantStdOut))
            return false; // no Xvfb here

        // -displayfd writes the number once the server accepts clients; EOF means it gave up.
        juce::String reported;
        char c = 0;
        while (server->readProcessOutput (&c, 1) == 1 && c != '\n')
            reported += juce::String::charToString (c);

        if (reported.trim().getIntValue() == display && reported.trim().isNotEmpty())
        {
            setenv ("DISPLAY", (":" + juce::String (display)).toRawUTF8(), 1);
            privateServer.server = std::move (server);
            return true;
        }
    }
    return false;
}
} // namespace testdisplay
