#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace ridgemere {

// Threads parallelFor may use, the calling one included: the machine's hardware threads.
// Worker numbers run from 0 to this minus one, so per-worker scratch can be sized by it.
inline std::size_t parallelWorkerCount() {
    static const std::size_t count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

// Runs work(i, worker) for i = 0 … count − 1 on the calling thread (worker 0) and, when
// useHelpers is set, on up to parallelWorkerCount() − 1 helper threads. Items are handed out
// one at a time, so each must be independent of the others; results therefore never depend on
// the sharing. After the first exception no new item starts; it is rethrown once every thread
// has stopped.
template <typename Work>
void parallelFor(std::size_t count, Work&& work, bool useHelpers = true) {
    const std::size_t workers = useHelpers ? std::min(count, parallelWorkerCount()) : 1;
    if (workers < 2) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i, 0);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr firstError;
    auto loop = [&](int worker) {
        try {
            while (!failed.load(std::memory_order_relaxed)) {
                const std::size_t i = next.fetch_add(1);
                if (i >= count) {
                    return;
                }
                work(i, worker);
            }
        } catch (...) {
            std::lock_guard lock(errorMutex);
            if (!firstError) {
                firstError = std::current_exception();
            }
            failed.store(true);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(workers - 1);
    auto joinHelpers = [&] {
        for (std::thread& helper : helpers) {
            helper.join();
        }
    };
    try {
        for (std::size_t w = 1; w < workers; ++w) {
            helpers.emplace_back(loop, static_cast<int>(w));
        }
    } catch (...) {
        // Fewer threads than hoped: the ones running and this one still do every item.
    }
    loop(0);
    joinHelpers();
    if (firstError) {
        std::rethrow_exception(firstError);
    }
}

}  // namespace ridgemere
