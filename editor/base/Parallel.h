#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>

namespace ridgemere {

// Runs work(i, worker) for i = 0 … count − 1 on the calling thread (worker 0) and, when
// useHelper is set and there are at least two items, on one helper thread (worker 1; the
// machine we target has two cores). Items are handed out one at a time, so each must be
// independent of the others; results therefore never depend on the sharing. The first
// exception is rethrown after both threads have stopped.
template <typename Work>
void parallelFor(std::size_t count, Work&& work, bool useHelper = true) {
    if (count < 2 || !useHelper) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i, 0);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr helperError;
    auto loop = [&](int worker) {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) {
                return;
            }
            work(i, worker);
        }
    };
    std::thread helper([&] {
        try {
            loop(1);
        } catch (...) {
            helperError = std::current_exception();
            failed.store(true);
        }
    });
    try {
        loop(0);
    } catch (...) {
        failed.store(true);
        helper.join();
        throw;
    }
    helper.join();
    if (helperError) {
        std::rethrow_exception(helperError);
    }
}

}  // namespace ridgemere
