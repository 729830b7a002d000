#include "editor/base/Parallel.h"

#include <atomic>
#include <chrono>
#include <numeric>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace ridgemere {
namespace {

TEST(ParallelTest, UsesEveryHardwareThread) {
    EXPECT_EQ(parallelWorkerCount(), std::max(1u, std::thread::hardware_concurrency()));
}

// Each item once, whatever the sharing; worker numbers stay below the worker count.
TEST(ParallelTest, RunsEveryItemOnceOnNumberedWorkers) {
    for (const std::size_t count : {0, 1, 2, 7, 1000}) {
        for (const bool helpers : {false, true}) {
            std::vector<std::atomic<int>> runs(count);
            std::vector<double> results(count);
            std::atomic<bool> workerInRange{true};
            parallelFor(
                count,
                [&](std::size_t i, int worker) {
                    ++runs[i];
                    results[i] = static_cast<double>(i) * 0.5;
                    if (worker < 0 || static_cast<std::size_t>(worker) >= parallelWorkerCount() ||
                        (!helpers && worker != 0)) {
                        workerInRange = false;
                    }
                },
                helpers);
            for (std::size_t i = 0; i < count; ++i) {
                EXPECT_EQ(runs[i], 1) << "item " << i << " of " << count;
                EXPECT_EQ(results[i], static_cast<double>(i) * 0.5);
            }
            EXPECT_TRUE(workerInRange) << count << " items";
        }
    }
}

TEST(ParallelTest, RethrowsTheFirstErrorAfterEveryThreadStopped) {
    std::atomic<int> active{0};
    std::atomic<bool> thrown{false};
    std::atomic<std::size_t> startedAfterThrow{0};
    EXPECT_THROW(parallelFor(10000,
                             [&](std::size_t i, int) {
                                 if (thrown) {
                                     ++startedAfterThrow;
                                     // The throw is still unwinding towards parallelFor; an
                                     // item that merely races through would count many times.
                                     std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 }
                                 ++active;
                                 if (i == 3) {
                                     --active;
                                     thrown = true;
                                     throw std::runtime_error("item 3");
                                 }
                                 --active;
                             }),
                 std::runtime_error);
    EXPECT_EQ(active, 0) << "no item runs on after the call returned";
    // A worker may take an item or a few while the error unwinds (more when the thrower is
    // descheduled); one that ignored the error would go on through thousands.
    EXPECT_LT(startedAfterThrow, 50U);
}

}  // namespace
}  // namespace ridgemere
