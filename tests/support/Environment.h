#pragma once

#include <cstdlib>

// Sets one of this process's environment variables, on Linux and on Windows (whose C runtime has
// no setenv). An empty value on Windows removes the variable.
inline void setEnvironmentVariable (const char* name, const char* value)
{
#if defined(_WIN32)
    _putenv_s (name, value);
#else
    setenv (name, value, 1);
#endif
}
