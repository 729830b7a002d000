/*
 * run() gives each work its own thread and posts what comes back, a follow-up or a logged error,
 * to the mailbox that deliver() drains.
 */
#include "editor/viewport/content/BackgroundWork.h"

#include <exception>
#include <string>
#include <utility>

#include "editor/base/Log.h"

namespace ridgemere {

BackgroundWork::~BackgroundWork() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    // The threads post to mailbox_, so they must end before the members are destroyed.
    for (auto& thread : threads) {
        thread.join();
    }
}

void BackgroundWork::run(std::string what, Work work) {
    std::lock_guard lock(mutex_);
    threads_.emplace_back([this, what = std::move(what), work = std::move(work)] {
        FollowUp followUp;
        try {
            followUp = work();
        } catch (const std::exception& error) {
            // The text is put together here because the exception is gone once the handler ends.
            followUp = [message = what + ": " + error.what()] { logError(message); };
        } catch (...) {
            followUp = [message = what + ": unknown error"] { logError(message); };
        }
        if (followUp) {
            mailbox_.post(std::move(followUp));
        }
    });
}

}  // namespace ridgemere
