#pragma once

#include <chrono>
#include <functional>

namespace ridgemere {

// Decides when calls run under a leading-and-trailing throttle: a call that comes at least one
// window after the last run runs at once; sooner ones are held, and the latest of them runs when
// the window ends. It keeps no callback of its own: the caller keeps the held value and a timer,
// so the decision stays testable with a fake clock.
class Throttle {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Duration = std::chrono::steady_clock::duration;

    enum class Decision { RunNow, Held };

    explicit Throttle(Duration window, Clock clock = &std::chrono::steady_clock::now);

    // A call arrives. RunNow drops any held call (the new one supersedes it) and counts as a run.
    Decision arrive();

    // Whether a held call waits for the end of the window.
    bool holding() const { return holding_; }

    // Time until the held call is due; zero when it is due already (or nothing is held).
    Duration remaining() const;

    // For the timer: true when a held call is due now; it then counts as run and is no longer held.
    bool takeDue();

    // Forgets the held call.
    void cancel() { holding_ = false; }

  private:
    Duration window_;
    Clock clock_;
    bool hasRun_ = false;
    bool holding_ = false;
    std::chrono::steady_clock::time_point lastRun_{};
};

}  // namespace ridgemere
