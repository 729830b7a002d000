#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

namespace ridgemere {

// Thrown by a job that stops because it was cancelled; never reported as a failure.
struct JobCancelled : std::runtime_error {
    JobCancelled() : std::runtime_error("cancelled") {}
};

// Cancels one job. Copies share the job; an empty handle does nothing.
class JobHandle {
  public:
    JobHandle() = default;

    // The job stops at its next check and nothing more of it is delivered, including what it
    // posted before and has not been run yet.
    void cancel() const;
    bool cancelled() const;
    explicit operator bool() const { return flag_ != nullptr; }

  private:
    friend class JobRunner;
    explicit JobHandle(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}

    std::shared_ptr<std::atomic<bool>> flag_;
};

// Runs work off the owner's thread (the UI thread) and hands its results back there.
//
// Jobs run on the runner's own worker threads in the order they were started, as many at once
// as it has threads. What a job delivers runs on the thread that made the runner, from its
// event loop, in the order it was posted (across all jobs of the runner). Destroying the runner
// cancels every job, waits for those running to return and drops every delivery not yet run,
// so deliveries may use the owner freely when the runner is its last member.
//
//     JobRunner jobs_;  // last member
//     jobs_.start("Failed to load the image", [this](JobContext& job) {
//         auto image = load(job.cancelFlag());
//         job.deliver([this, image] { show(image); });
//     });
class JobRunner {
  public:
    class Context;
    using Work = std::function<void(Context& job)>;
    // The text of an exception that left the job.
    using Failure = std::function<void(const std::string& error)>;

    explicit JobRunner(std::size_t threads = 1);
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Queues the work. An exception that leaves it goes to `onFailure` on the owner's thread,
    // or is logged as "<what>: <error>" when there is none. A cancelled job reports nothing,
    // though an error other than JobCancelled is still logged.
    JobHandle start(std::string what, Work work, Failure onFailure = {});
    // Cancels every job started so far and drops every delivery not yet run.
    void cancelAll();
    // Blocks until no job is queued or running; deliveries stay queued (tests, benchmarks).
    void waitUntilIdle();
    // Runs `task` on the owner's thread as the job's next delivery, unless the job is cancelled
    // first; from any thread. Lets the owner continue a job's results in steps between frames.
    void deliver(const JobHandle& job, std::function<void()> task);
    // Runs the deliveries that are due now; the event loop does this by itself.
    void deliverNow();

  private:
    class Mailbox;
    struct Queued {
        std::string what;
        Work work;
        Failure onFailure;
        std::shared_ptr<std::atomic<bool>> flag;
    };

    void workerLoop();
    void runOne(Queued& job);

    std::unique_ptr<Mailbox> mailbox_;
    const std::size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Queued> queue_;
    std::vector<std::shared_ptr<std::atomic<bool>>> running_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// What a running job sees.
class JobRunner::Context {
  public:
    bool cancelled() const { return flag_->load(std::memory_order_relaxed); }
    // For code that polls a cancel flag of its own.
    const std::atomic<bool>& cancelFlag() const { return *flag_; }
    // Throws JobCancelled once the job is cancelled.
    void throwIfCancelled() const;
    // Runs `task` on the owner's thread, unless the job is cancelled first.
    void deliver(std::function<void()> task) const;

  private:
    friend class JobRunner;
    Context(Mailbox& mailbox, std::shared_ptr<std::atomic<bool>> flag)
        : mailbox_(mailbox), flag_(std::move(flag)) {}

    Mailbox& mailbox_;
    std::shared_ptr<std::atomic<bool>> flag_;
};

using JobContext = JobRunner::Context;

}  // namespace ridgemere
