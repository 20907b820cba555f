#include "support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
// Pointers go through here so the compiler cannot drop a new/delete pair as unused.
void* volatile escaped = nullptr;
} // namespace

// The trap must see what it is meant to catch, or an allocation test proves nothing.
TEST (AllocationTrap, CountsHeapTrafficOfItsOwnThreadOnly)
{
    AllocationTrap trap;
    EXPECT_EQ (trap.count(), 0);

    escaped = new int (1);
    EXPECT_EQ (trap.count(), 1);
    delete static_cast<int*> (escaped);
    EXPECT_EQ (trap.count(), 2);

    {
        std::vector<float> v (100);
        escaped = v.data();
    }
    EXPECT_EQ (trap.count(), 4);

    if (AllocationTrap::countsMalloc())
    {
        escaped = std::malloc (64); // JUCE's containers allocate this way
        std::free (escaped);
        EXPECT_EQ (trap.count(), 6);
    }

    // Another thread's allocations are not counted (starting the thread itself may allocate here).
    const long before = trap.count();
    std::thread (
        []
        {
            for (int i = 0; i < 1000; ++i)
            {
                escaped = new int (i);
                delete static_cast<int*> (escaped);
            }
        })
        .join();
    EXPECT_LT (trap.count() - before, 10);
}
