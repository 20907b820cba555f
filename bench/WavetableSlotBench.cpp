// Time to build one wavetable slot (32 frames, each one forward and eight inverse FFTs) on the
// calling thread: the median over variant 0 of all 16 shapes, several runs each.
#include "sounds/WavetableGenerator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr int shapeCount = 16;
constexpr int runsPerShape = 5;

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

double buildMilliseconds (int shape)
{
    const auto start = std::chrono::steady_clock::now();
    auto table = buildWavetableSlot ([shape] (int morphPosition, float* frame)
                                     { generateWavetableFrame (shape, 0, morphPosition, frame); });
    const auto end = std::chrono::steady_clock::now();
    volatile float keep = (*table)[1000];
    (void)keep;
    return std::chrono::duration<double, std::milli> (end - start).count();
}
} // namespace

int main()
{
    buildMilliseconds (0); // warm-up: first-touch allocations, the thread's additive FFT

    std::vector<double> all;
    std::printf ("shape  median ms\n");
    for (int shape = 0; shape < shapeCount; ++shape)
    {
        std::vector<double> runs;
        for (int run = 0; run < runsPerShape; ++run)
            runs.push_back (buildMilliseconds (shape));
        all.insert (all.end(), runs.begin(), runs.end());
        std::printf ("%5d  %9.2f\n", shape, median (runs));
    }

    std::printf (
        "one slot: median %.2f ms, fastest %.2f ms, slowest %.2f ms over %zu builds (goal: at most 30 ms)\n",
        median (all), *std::min_element (all.begin(), all.end()), *std::max_element (all.begin(), all.end()),
        all.size());
    return 0;
}
