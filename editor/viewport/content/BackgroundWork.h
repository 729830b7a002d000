#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "editor/viewport/content/UiMailbox.h"

namespace ridgemere {

// Runs work off the UI thread and its follow-up on it. The work runs on a thread of its own and
// returns the follow-up, which the UI thread runs between frames. Destroying this waits for
// every work still running and drops follow-ups not yet run, so make it the last member of its
// owner: follow-ups may then use the owner freely.
class BackgroundWork {
  public:
    using FollowUp = std::function<void()>;
    using Work = std::function<FollowUp()>;

    BackgroundWork() = default;
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // An exception that leaves the work is logged as an error on the UI thread, with `what`
    // naming the work.
    void run(std::string what, Work work);

    // Runs the follow-ups that are due now (the event loop does this by itself).
    void deliver() { mailbox_.drain(); }

  private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
    UiMailbox mailbox_;
};

}  // namespace ridgemere
