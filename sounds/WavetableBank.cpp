#include "sounds/WavetableBank.h"
#include "sounds/WavetableGenerator.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace bw
{
namespace
{
constexpr int variantsPerShape = 8;
constexpr int idleWaitMs = 30;
constexpr int waitForTheBuild = -1; // stopThread waits without a timeout

struct Bank : juce::Thread
{
    // Builds slot 0 here, on the creating thread, so that it exists before anybody sees the bank.
    Bank()
        : juce::Thread ("BW Wavetables")
    {
        buildSlot (0);
        startThread (juce::Thread::Priority::low);
    }

    // An idle thread ends at once (the stop notifies it); a build in progress is finished first,
    // however long it takes: JUCE kills a thread that outlives the stop's timeout, and a thread
    // killed inside a build can hold the heap's lock or touch the bank after it is freed (a slot
    // takes longer than 2 s on a loaded machine under a sanitizer).
    ~Bank() override { stopThread (waitForTheBuild); }

    void run() override
    {
        while (!threadShouldExit())
        {
            bool builtAny = false;
            for (int slot = 0; slot < bankSlotCount && !threadShouldExit(); ++slot)
            {
                if (requested[slot].load() && published[slot].load() == nullptr)
                {
                    buildSlot (slot);
                    builtAny = true;
                }
            }

            // A notify that came while building is remembered, so this returns at once then.
            if (!builtAny)
                wait (idleWaitMs);
        }
    }

    void buildSlot (int slot)
    {
        auto table = buildWavetableSlot (
            [slot] (int morphPosition, float* frame) {
                generateWavetableFrame (slot / variantsPerShape, slot % variantsPerShape, morphPosition,
                                        frame);
            });

        const std::lock_guard<std::mutex> lock (tableLock);
        tables[slot] = std::move (table);
        published[slot].store (tables[slot].get());
        buildCount.fetch_add (1);
    }

    // Null until the slot is built, then the table owned by tables[slot], for the bank's life.
    std::atomic<const Wavetable*> published[bankSlotCount]{};
    // Set by a reader that found the slot unbuilt; never cleared.
    std::atomic<bool> requested[bankSlotCount]{};
    std::unique_ptr<Wavetable> tables[bankSlotCount];
    std::mutex tableLock;
    std::atomic<int> buildCount{ 0 };
};

// One bank per loaded module. bankMutex guards bankUsers and the bank's creation and deletion.
std::atomic<Bank*> sharedBank{ nullptr };
int bankUsers = 0;
std::mutex bankMutex;
} // namespace

void acquireBank()
{
    const std::lock_guard<std::mutex> lock (bankMutex);
    // Counted only once the bank exists, so a failed creation leaves no holder behind.
    if (bankUsers == 0)
        sharedBank.store (new Bank());
    ++bankUsers;
}

void releaseBank()
{
    const std::lock_guard<std::mutex> lock (bankMutex);
    jassert (bankUsers > 0);
    if (--bankUsers == 0)
        delete sharedBank.exchange (nullptr);
}

const Wavetable* getWavetable (std::int32_t slot)
{
    Bank* bank = sharedBank.load();
    jassert (bank != nullptr);
    slot = juce::jlimit (0, bankSlotCount - 1, slot);

    if (const Wavetable* table = bank->published[slot].load())
        return table;

    // Only the first request wakes the thread: the wake-up takes a mutex, which the audio thread
    // should meet at most once per slot. Later requests find the flag set, and the thread, which
    // also looks at every flag after each idle wait, builds the slot all the same.
    if (!bank->requested[slot].exchange (true))
        bank->notify();
    return bank->published[0].load();
}

int slotBuildCount()
{
    return sharedBank.load()->buildCount.load();
}
} // namespace bw
