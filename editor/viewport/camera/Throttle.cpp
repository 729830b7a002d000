/*
 * Measures each call against the time of the last run, either letting it run or marking it held
 * until takeDue releases it.
 */
#include "editor/viewport/camera/Throttle.h"

#include <utility>

namespace ridgemere {

Throttle::Throttle(Duration window, Clock clock) : window_(window), clock_(std::move(clock)) {}

Throttle::Decision Throttle::arrive() {
    const auto now = clock_();
    // With a 1 ms window and a run at 0, a call at 0.4 ms is held and one at 1 ms runs.
    if (!hasRun_ || now - lastRun_ >= window_) {
        hasRun_ = true;
        holding_ = false;
        lastRun_ = now;
        return Decision::RunNow;
    }
    holding_ = true;
    return Decision::Held;
}

Throttle::Duration Throttle::remaining() const {
    if (!holding_) {
        return Duration::zero();
    }
    const Duration left = window_ - (clock_() - lastRun_);
    return left > Duration::zero() ? left : Duration::zero();
}

bool Throttle::takeDue() {
    if (!holding_) {
        return false;
    }
    const auto now = clock_();
    if (now - lastRun_ < window_) {
        return false;
    }
    holding_ = false;
    // The trailing run opens a new window too.
    lastRun_ = now;
    return true;
}

}  // namespace ridgemere
