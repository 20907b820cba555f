/*
 * Opens a module in the constructor, keeping its handle or an error text, and closes it in the
 * destructor, after which pointers from symbol() may dangle.
 */
#include "LoadedModule.h"

#if defined(_WIN32)
#include <windows.h>

LoadedModule::LoadedModule (const char* path)
    : handle (LoadLibraryA (path))
{
    if (handle == nullptr)
        loadError = "LoadLibrary error " + std::to_string (GetLastError());
}

LoadedModule::~LoadedModule()
{
    if (handle != nullptr)
        FreeLibrary (static_cast<HMODULE> (handle));
}

void* LoadedModule::symbol (const char* name) const
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
}
#else
#include <dlfcn.h>

// RTLD_NOW makes an unresolved symbol fail here, not at a later call; RTLD_LOCAL keeps the
// module's symbols from resolving references in libraries loaded afterwards.
LoadedModule::LoadedModule (const char* path)
    : handle (dlopen (path, RTLD_NOW | RTLD_LOCAL))
{
    if (handle == nullptr)
        loadError = dlerror();
}

LoadedModule::~LoadedModule()
{
    if (handle != nullptr)
        dlclose (handle);
}

void* LoadedModule::symbol (const char* name) const
{
    return dlsym (handle, name);
}
#endif
