/*
 * Collects posted functions under a lock and runs them in batches on the mailbox's thread.
 */
#include "editor/viewport/content/UiMailbox.h"

#include <utility>

namespace ridgemere {

void UiMailbox::post(std::function<void()> task) {
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        schedule = !std::exchange(scheduled_, true);
    }
    // One queued call drains everything posted until it runs.
    if (schedule) {
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
    }
}

void UiMailbox::drain() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        // Swapped out so the tasks run without the lock; a task may post again, which schedules
        // another drain.
        tasks.swap(queue_);
        scheduled_ = false;
    }
    for (auto& task : tasks) {
        task();
    }
}

}  // namespace ridgemere
