#include "sounds/WavetableBank.h"
#include "sounds/WavetableGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Polls until the condition holds or a generous bound runs out; the bank thread is low priority
// and may share the machine with other work.
template <typename Condition>
bool eventually (Condition condition)
{
    const auto deadline = Clock::now() + std::chrono::seconds (20);
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

// Waits until getWavetable hands out the slot's own table, then returns it.
const Wavetable* builtTable (int slot)
{
    const Wavetable* fallback = bw::getWavetable (0);
    eventually ([&] { return bw::getWavetable (slot) != fallback; });
    return bw::getWavetable (slot);
}

Wavetable generatedSlot (int slot)
{
    return *buildWavetableSlot ([slot] (int m, float* frame)
                                { generateWavetableFrame (slot / 8, slot % 8, m, frame); });
}

// One holder for the length of a test, like one live processor.
class WavetableBank : public ::testing::Test
{
protected:
    void SetUp() override { bw::acquireBank(); }
    void TearDown() override { bw::releaseBank(); }
};
} // namespace

TEST_F (WavetableBank, SlotZeroIsBuiltBeforeTheBankIsSeen)
{
    const Wavetable* slot0 = bw::getWavetable (0);
    ASSERT_NE (slot0, nullptr);
    EXPECT_EQ (bw::slotBuildCount(), 1);
    EXPECT_TRUE (*slot0 == generatedSlot (0));
}

TEST_F (WavetableBank, SlotIndexIsClamped)
{
    EXPECT_EQ (bw::getWavetable (-1), bw::getWavetable (0));

    const Wavetable* slot127 = builtTable (500);
    ASSERT_NE (slot127, bw::getWavetable (0));
    EXPECT_EQ (bw::getWavetable (127), slot127);
    EXPECT_EQ (bw::getWavetable (500), slot127);
    EXPECT_EQ (bw::slotBuildCount(), 2);
}

TEST_F (WavetableBank, UnbuiltSlotGivesSlotZeroUntilItsOwnTableIsPublished)
{
    const Wavetable* slot0 = bw::getWavetable (0);
    EXPECT_EQ (bw::getWavetable (8), slot0);

    ASSERT_TRUE (eventually ([&] { return bw::getWavetable (8) != slot0; }));
    const Wavetable* slot8 = bw::getWavetable (8);
    EXPECT_TRUE (*slot8 == generatedSlot (8));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (bw::getWavetable (8), slot8);
    EXPECT_EQ (bw::getWavetable (0), slot0);
}

TEST_F (WavetableBank, ManyRequestsFromManyThreadsGiveOneBuild)
{
    // Readers hammer one unbuilt slot and read whatever they are handed, as voices would.
    std::atomic<bool> stop{ false };
    std::atomic<double> sum{ 0.0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back (
            [&]
            {
                double local = 0.0;
                while (!stop.load())
                {
                    const Wavetable* table = bw::getWavetable (16);
                    local += (*table)[512] + (*table)[wavetableSize - 1];
                }
                sum.store (local);
            });

    const Wavetable* slot16 = builtTable (16);
    // Slots are built in ascending order, so once slot 24 is out the thread has passed slot 16
    // again with its flag still set.
    const Wavetable* slot24 = builtTable (24);
    stop.store (true);
    for (auto& reader : readers)
        reader.join();

    EXPECT_NE (slot16, bw::getWavetable (0));
    EXPECT_NE (slot24, bw::getWavetable (0));
    EXPECT_EQ (bw::getWavetable (16), slot16);
    EXPECT_EQ (bw::slotBuildCount(), 3); // slots 0, 16 and 24
}

TEST (WavetableBankLifetime, HoldersShareOneBankAndTheLastReleaseDeletesIt)
{
    bw::acquireBank();
    const Wavetable* slot40 = builtTable (40);

    bw::acquireBank(); // a second processor
    EXPECT_EQ (bw::getWavetable (40), slot40);
    bw::releaseBank(); // the first goes: the bank stays
    EXPECT_EQ (bw::getWavetable (40), slot40);
    EXPECT_EQ (bw::slotBuildCount(), 2);
    bw::releaseBank(); // the last goes

    bw::acquireBank(); // a fresh bank: only slot 0 is built
    EXPECT_EQ (bw::slotBuildCount(), 1);
    EXPECT_EQ (bw::getWavetable (40), bw::getWavetable (0));
    bw::releaseBank();
}

TEST (WavetableBankLifetime, IdleBankIsDestroyedWithoutWaitingOutItsTimeout)
{
    // An idle thread sleeps up to 30 ms between passes; stopping it must wake it. Take the
    // fastest of a few releases so that a busy machine cannot hide a release that waits.
    std::vector<double> releaseMs;
    for (int run = 0; run < 5; ++run)
    {
        bw::acquireBank();
        std::this_thread::sleep_for (std::chrono::milliseconds (2)); // let the thread go idle
        const auto start = Clock::now();
        bw::releaseBank();
        releaseMs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }
    EXPECT_LT (*std::min_element (releaseMs.begin(), releaseMs.end()), 15.0);
}
