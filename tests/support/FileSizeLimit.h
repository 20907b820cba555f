#pragma once

#include <csignal>
#include <sys/resource.h>

// For a scope, the process may write no more than maxBytes into any one file: a write past the
// limit fails half-way, as on a full disk. SIGXFSZ is ignored meanwhile, so the write returns an
// error instead of ending the process. The previous limit and handler come back at the end.
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t maxBytes)
    {
        if (getrlimit (RLIMIT_FSIZE, &previous) != 0)
            return;
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit small = previous;
        small.rlim_cur = maxBytes;
        active = setrlimit (RLIMIT_FSIZE, &small) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        if (active)
            setrlimit (RLIMIT_FSIZE, &previous);
        if (previousHandler != SIG_ERR)
            std::signal (SIGXFSZ, previousHandler);
    }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

    bool isActive() const { return active; } // false: the limit could not be set

private:
    rlimit previous{};
    void (*previousHandler) (int) = SIG_ERR;
    bool active = false;
};
