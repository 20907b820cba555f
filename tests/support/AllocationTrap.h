#pragma once

// Counts heap traffic of the current thread while a trap is armed, so a test can prove that
// a real-time path allocates nothing. The test executable replaces the global operator
// new/delete (and, on glibc, malloc and friends, which JUCE's containers use) with counting
// versions; other threads and unarmed code are not counted.
//
//     AllocationTrap trap;
//     engine.process (context, settings);
//     EXPECT_EQ (trap.count(), 0);
class AllocationTrap
{
public:
    AllocationTrap();
    ~AllocationTrap();

    AllocationTrap (const AllocationTrap&) = delete;
    AllocationTrap& operator= (const AllocationTrap&) = delete;

    // Allocations plus deallocations seen on this thread since construction.
    long count() const;

    // Whether the malloc family is counted too (glibc without a sanitizer), not only operator new.
    static bool countsMalloc();

private:
    long startCount;
    bool wasArmed;
};
