#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <thread>

namespace ridgemere {

// Runs work(i) for i = 0 … count − 1 on the calling thread and, when there are at least two
// items, on one helper thread (the machine we target has two cores). Items are handed out one
// at a time, so each must be independent of the others; results therefore never depend on
// the sharing. The first exception is rethrown after both threads have stopped.
template <typename Work>
void parallelFor(std::size_t count, Work&& work) {
    if (count < 2) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr helperError;
    auto loop = [&]() {
        while (!failed.load(std::memory_order_relaxed)) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) {
                return;
            }
            work(i);
        }
    };
    std::thread helper([&] {
        try {
            loop();
        } catch (...) {
            helperError = std::current_exception();
            failed.store(true);
        }
    });
    try {
        loop();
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
