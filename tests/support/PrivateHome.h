#pragma once

#include "support/Environment.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#if defined(_WIN32)
#include <process.h>
#endif

// For a test program that loads the built plug-in: HOME and the XDG config and data folders
// point at a new empty folder for as long as this lives, so the plug-in's editor keeps its look
// file there and never in the user's settings. The folder is removed at the end. (On Windows the
// application data folder follows no variable: the tests run there in a Wine prefix of their own.)
class PrivateHome
{
public:
    explicit PrivateHome (const char* name) // the folder is <temp>/<name>-XXXXXX
    {
#if defined(_WIN32)
        std::error_code failed;
        const auto folder = std::filesystem::temp_directory_path (failed) /
                            (std::string (name) + "-" + std::to_string (_getpid()));
        if (failed || !std::filesystem::create_directories (folder, failed))
            return;
        path = folder.string();
#else
        path = std::string ("/tmp/") + name + "-XXXXXX";
        if (mkdtemp (path.data()) == nullptr)
        {
            path.clear();
            return;
        }
#endif
        setEnvironmentVariable ("HOME", path.c_str());
        setEnvironmentVariable ("XDG_CONFIG_HOME", path.c_str());
        setEnvironmentVariable ("XDG_DATA_HOME", path.c_str());
    }

    ~PrivateHome()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    PrivateHome (const PrivateHome&) = delete;
    PrivateHome& operator= (const PrivateHome&) = delete;

    bool made() const
    {
        return !path.empty();
    }

private:
    std::string path;
};
