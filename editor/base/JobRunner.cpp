/*
 * Worker threads take jobs from a shared queue, and whatever a job delivers goes through a mailbox
 * back to the thread that made the runner. Each job has one atomic flag, shared by its handle, its
 * queue entry and its deliveries, so setting it reaches the job at any stage. The runner's mutex
 * guards the queue and the list of running jobs, while the mailbox has its own; neither is held
 * while a job or delivery runs.
 */
#include "editor/base/JobRunner.h"

#include <algorithm>
#include <utility>

#include "editor/base/Log.h"

namespace ridgemere {

// Hands tasks from worker threads to the thread that made it, in posting order. One queued
// call drains everything posted until it runs; Qt drops that call if the mailbox is gone.
class JobRunner::Mailbox : public QObject {
  public:
    void post(std::shared_ptr<std::atomic<bool>> flag, std::function<void()> task) {
        bool schedule = false;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::move(flag), std::move(task)});
            // The old value tells whether a call is already pending: three posts before the event
            // loop runs queue one call, which drains all three.
            schedule = !std::exchange(scheduled_, true);
        }
        if (schedule) {
            QMetaObject::invokeMethod(
                this, [this] { drain(); }, Qt::QueuedConnection);
        }
    }

    void dropAll() {
        std::lock_guard lock(mutex_);
        queue_.clear();
    }

    void drain() {
        std::deque<Entry> entries;
        {
            std::lock_guard lock(mutex_);
            // Swapping the queue out lets tasks post again without deadlock; clearing the mark
            // under the same lock makes such a post schedule a new call.
            entries.swap(queue_);
            scheduled_ = false;
        }
        for (Entry& entry : entries) {
            // Checked at the last moment: an earlier task may have cancelled this job.
            if (!entry.flag->load()) {
                entry.task();
            }
        }
    }

  private:
    struct Entry {
        std::shared_ptr<std::atomic<bool>> flag;
        std::function<void()> task;
    };

    std::mutex mutex_;
    std::deque<Entry> queue_;
    bool scheduled_ = false;
};

void JobHandle::cancel() const {
    if (flag_) {
        flag_->store(true);
    }
}

bool JobHandle::cancelled() const {
    return flag_ && flag_->load();
}

void JobRunner::Context::throwIfCancelled() const {
    if (cancelled()) {
        throw JobCancelled();
    }
}

void JobRunner::Context::deliver(std::function<void()> task) const {
    mailbox_.post(flag_, std::move(task));
}

// At least one thread is allowed, since with zero no job would ever run.
JobRunner::JobRunner(std::size_t threads)
    : mailbox_(std::make_unique<Mailbox>()), maxThreads_(std::max<std::size_t>(threads, 1)) {}

JobRunner::~JobRunner() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Cancelling comes before the joins, so that running jobs can stop early, and the lock is free
    // by then because workers need it to finish.
    cancelAll();
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

JobHandle JobRunner::start(std::string what, Work work, Failure onFailure) {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::move(what), std::move(work), std::move(onFailure), flag});
        // Threads come when first needed and stay until the runner goes; idle ones only wait.
        if (idle_ < queue_.size() && threads_.size() < maxThreads_) {
            threads_.emplace_back([this] { workerLoop(); });
        }
    }
    changed_.notify_one();
    return JobHandle(flag);
}

void JobRunner::cancelAll() {
    std::lock_guard lock(mutex_);
    for (Queued& job : queue_) {
        job.flag->store(true);
    }
    queue_.clear();
    for (const auto& flag : running_) {
        flag->store(true);
    }
    mailbox_->dropAll();
    changed_.notify_all();
}

void JobRunner::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && running_.empty(); });
}

void JobRunner::deliver(const JobHandle& job, std::function<void()> task) {
    if (job) {
        mailbox_->post(job.flag_, std::move(task));
    }
}

void JobRunner::deliverNow() {
    mailbox_->drain();
}

void JobRunner::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_) {
            return;
        }
        Queued job = std::move(queue_.front());
        queue_.pop_front();
        if (job.flag->load()) {
            continue;
        }
        // Listed before the lock is released, so cancelAll finds the job either in the queue or
        // here.
        running_.push_back(job.flag);
        lock.unlock();
        runOne(job);
        lock.lock();
        // Pointers are compared, not flag values, so this removes the job's own entry.
        running_.erase(std::find(running_.begin(), running_.end(), job.flag));
        changed_.notify_all();
    }
}

void JobRunner::runOne(Queued& job) {
    Context context(*mailbox_, job.flag);
    std::string error;
    try {
        job.work(context);
        return;
    } catch (const JobCancelled&) {
        return;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    // A delivery of a cancelled job would be dropped, so its error is logged directly from the
    // worker.
    if (context.cancelled()) {
        logError(job.what + ": " + error);
    } else if (job.onFailure) {
        context.deliver([onFailure = std::move(job.onFailure), error] { onFailure(error); });
    } else {
        context.deliver([message = job.what + ": " + error] { logError(message); });
    }
}

}  // namespace ridgemere
