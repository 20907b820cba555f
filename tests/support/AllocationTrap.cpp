#include "support/AllocationTrap.h"

#include <cstdlib>
#include <new>
#if defined(_WIN32)
#include <malloc.h>
#endif

// The replacements below are the whole trap: every allocation function of the program comes
// through here. They must not allocate themselves, so the state is two thread-locals of
// trivial type (static TLS in the executable: reading them never calls malloc).
namespace
{
thread_local bool trapArmed = false;
thread_local long trapCount = 0;

void noteHeapCall() noexcept
{
    if (trapArmed)
        ++trapCount;
}

} // namespace

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define CORVANE_TRAP_MALLOC 1
// glibc lets the executable interpose malloc; its own implementation stays reachable under
// these names. (Sanitizers interpose malloc themselves, so there only operator new is counted.)
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteHeapCall();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteHeapCall();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteHeapCall();
        return __libc_realloc (p, size);
    }

    void free (void* p)
    {
        if (p != nullptr)
            noteHeapCall();
        __libc_free (p);
    }
}
#else
#define CORVANE_TRAP_MALLOC 0
#endif

// With malloc counted as well, operator new must not count the same call twice.
#if CORVANE_TRAP_MALLOC
#define CORVANE_NOTE_NEW() (void)0
#else
#define CORVANE_NOTE_NEW() noteHeapCall()
#endif

namespace
{
void* allocateOrThrow (std::size_t size)
{
    CORVANE_NOTE_NEW();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteHeapCall(); // aligned_alloc is not interposed: count it here in every build
    const auto a = static_cast<std::size_t> (alignment);
    const std::size_t rounded = (size + a - 1) / a * a; // aligned_alloc wants a multiple of a
#if defined(_WIN32)
    // The Windows C runtime has no aligned_alloc; its aligned blocks are freed with _aligned_free.
    void* p = _aligned_malloc (rounded == 0 ? a : rounded, a);
#else
    void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded);
#endif
    if (p != nullptr)
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p != nullptr)
        CORVANE_NOTE_NEW();
    std::free (p);
}

void releaseAligned (void* p) noexcept
{
#if defined(_WIN32)
    if (p != nullptr)
        noteHeapCall();
    _aligned_free (p);
#else
    release (p);
#endif
}
} // namespace

void* operator new (std::size_t size)
{
    return allocateOrThrow (size);
}

void* operator new[] (std::size_t size)
{
    return allocateOrThrow (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateOrThrow (size);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    return operator new (size, std::nothrow);
}

void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}

void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow (size, alignment);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try
    {
        return allocateAlignedOrThrow (size, alignment);
    }
    catch (...)
    {
        return nullptr;
    }
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return operator new (size, alignment, std::nothrow);
}

void operator delete (void* p) noexcept
{
    release (p);
}

void operator delete[] (void* p) noexcept
{
    release (p);
}

void operator delete (void* p, std::size_t) noexcept
{
    release (p);
}

void operator delete[] (void* p, std::size_t) noexcept
{
    release (p);
}

void operator delete (void* p, std::align_val_t) noexcept
{
    releaseAligned (p);
}

void operator delete[] (void* p, std::align_val_t) noexcept
{
    releaseAligned (p);
}

void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    releaseAligned (p);
}

void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    releaseAligned (p);
}

void operator delete (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}

void operator delete[] (void* p, const std::nothrow_t&) noexcept
{
    release (p);
}

AllocationTrap::AllocationTrap()
    : startCount (trapCount)
    , wasArmed (trapArmed)
{
    trapArmed = true;
}

AllocationTrap::~AllocationTrap()
{
    trapArmed = wasArmed;
}

long AllocationTrap::count() const
{
    return trapCount - startCount;
}

bool AllocationTrap::countsMalloc()
{
    return CORVANE_TRAP_MALLOC != 0;
}
