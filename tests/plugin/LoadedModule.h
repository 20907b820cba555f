#pragma once

#include <string>

// A plug-in module loaded as a host loads it: dlopen on Linux, LoadLibrary on Windows.
class LoadedModule
{
public:
    explicit LoadedModule (const char* path);
    ~LoadedModule();

    bool isLoaded() const { return handle != nullptr; }
    const std::string& error() const { return loadError; }
    void* symbol (const char* name) const;

    LoadedModule (const LoadedModule&) = delete;
    LoadedModule& operator= (const LoadedModule&) = delete;

private:
    void* handle = nullptr;
    std::string loadError;
};
