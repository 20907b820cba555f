#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// For a test program that loads the built plug-in: HOME and the XDG config and data folders
// point at a new empty folder for as long as this lives, so the plug-in's editor keeps its look
// file there and never in the user's settings. The folder is removed at the end.
class PrivateHome
{
public:
    explicit PrivateHome (const char* name) // the folder is /tmp/<name>-XXXXXX
        : path (std::string ("/tmp/") + name + "-XXXXXX")
    {
        if (mkdtemp (path.data()) == nullptr)
        {
            path.clear();
            return;
        }
        setenv ("HOME", path.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", path.c_str(), 1);
        setenv ("XDG_DATA_HOME", path.c_str(), 1);
    }

    ~PrivateHome()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    bool made() const { return !path.empty(); }

private:
    std::string path;
};
