/*
 * Checks how JobRunner runs jobs on worker threads and hands results back to the thread that owns
 * it. A job queues closures with deliver, and these run later from the owner's event loop, so the
 * tests first wait for the jobs and then let events run. Cancelling, whether by handle, by
 * cancelAll or by destroying the runner, has to drop deliveries that have not run yet. Gate holds
 * a job at a known point so that a cancel arrives while it is running.
 */
#include "editor/base/JobRunner.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/support/QtTestSupport.h"

namespace ridgemere {
namespace {

using testing::LogCapture;
using testing::waitUntil;

// Blocks a job until the test lets it go, or until the job is cancelled.
struct Gate {
    // Both flags are atomic because the test and the job use them from different threads.
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};

    // Cancellation is cooperative: the job leaves this loop because it polls cancelled(), not
    // because it is interrupted. Setting entered first tells the test that the job has really
    // started.
    void passOrCancel(const JobContext& job) {
        entered = true;
        while (!open && !job.cancelled()) {
            std::this_thread::yield();
        }
    }
};

TEST(JobRunnerTest, DeliversOnTheOwnersThreadInPostingOrder) {
    JobRunner jobs;
    std::vector<std::string> seen;
    std::vector<bool> onOwnerThread;
    for (const std::string name : {"a", "b"}) {
        // name is captured by value because the loop variable may be gone by the time the job
        // runs.
        jobs.start("test", [&, name](JobContext& job) {
            EXPECT_NE(QThread::currentThread(), QCoreApplication::instance()->thread());
            for (int i = 0; i < 3; ++i) {
                job.deliver([&, name, i] {
                    seen.push_back(name + std::to_string(i));
                    onOwnerThread.push_back(QThread::currentThread() ==
                                            QCoreApplication::instance()->thread());
                });
            }
        });
    }
    // Idle means that the jobs have returned, not that their deliveries have run. The vectors are
    // touched only by deliveries on this thread, so they need no lock.
    jobs.waitUntilIdle();
    EXPECT_TRUE(seen.empty()) << "deliveries run only from the owner's event loop";
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 6; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"a0", "a1", "a2", "b0", "b1", "b2"}));
    EXPECT_EQ(onOwnerThread, std::vector<bool>(6, true));
}

TEST(JobRunnerTest, RunsAsManyJobsAtOnceAsItHasThreads) {
    JobRunner jobs(2);
    // With a single worker the first job would wait here for good, so a runner that lacks
    // parallelism hangs the test instead of failing an expectation.
    std::latch both(2);
    std::atomic<int> done{0};
    for (int i = 0; i < 2; ++i) {
        jobs.start("test", [&](JobContext&) {
            both.arrive_and_wait();  // only returns when the other job runs at the same time
            ++done;
        });
    }
    jobs.waitUntilIdle();
    EXPECT_EQ(done, 2);
}

TEST(JobRunnerTest, CancelStopsTheJobAndDropsWhatItDelivered) {
    JobRunner jobs;
    Gate gate;
    int delivered = 0;
    bool queuedRan = false;
    bool sawCancel = false;
    const JobHandle running = jobs.start("test", [&](JobContext& job) {
        job.deliver([&] { ++delivered; });  // posted, not yet run when the cancel comes
        gate.passOrCancel(job);
        // A plain bool is enough, since the test reads it only after waitUntilIdle.
        sawCancel = job.cancelled();
        job.deliver([&] { ++delivered; });
    });
    const JobHandle queued = jobs.start("test", [&](JobContext&) { queuedRan = true; });
    // Without running the owner's events: the first delivery must still be pending when the
    // cancel comes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gate.entered && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(gate.entered);
    running.cancel();
    queued.cancel();
    jobs.waitUntilIdle();
    // Both ways of running deliveries are tried, so a count of zero means they were dropped and
    // not merely still waiting.
    jobs.deliverNow();
    QCoreApplication::processEvents();

    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(queuedRan);
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(running.cancelled());
    JobHandle{}.cancel();  // an empty handle is harmless
}

TEST(JobRunnerTest, TheOwnerContinuesAJobInStepsUntilItIsCancelled) {
    JobRunner jobs;
    std::vector<int> steps;
    JobHandle job;
    // step refers to itself and to job by reference. job is assigned before the first step because
    // deliveries wait for the event loop, which does not run until start has returned.
    std::function<void(int)> step = [&](int n) {
        steps.push_back(n);
        jobs.deliver(job, [&, n] { step(n + 1); });
    };
    job = jobs.start("test", [&](JobContext& context) { context.deliver([&] { step(0); }); });
    ASSERT_TRUE(waitUntil([&] { return steps.size() >= 3; }));
    job.cancel();
    // Steps run on this thread, so none can slip in between the cancel and this count. The next
    // step is already queued and has to be dropped.
    const std::size_t taken = steps.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(steps.size(), taken);

    // cancelAll drops what a finished job delivered and has not been run yet.
    bool late = false;
    jobs.start("test", [&](JobContext& context) { context.deliver([&] { late = true; }); });
    jobs.waitUntilIdle();
    jobs.cancelAll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
}

TEST(JobRunnerTest, DestroyingTheRunnerCancelsWaitsAndDropsDeliveries) {
    // Held by pointer so that the runner can be destroyed while the gate and the counters are
    // still alive.
    auto jobs = std::make_unique<JobRunner>();
    Gate gate;
    std::atomic<bool> returned{false};
    int delivered = 0;
    jobs->start("test", [&](JobContext& job) {
        job.deliver([&] { ++delivered; });
        gate.passOrCancel(job);
        job.deliver([&] { ++delivered; });
        returned = true;
    });
    ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }));
    // Nothing opens the gate, so the job can only finish because the destructor cancels it.
    jobs.reset();
    EXPECT_TRUE(returned) << "the destructor waits for the running job";
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

TEST(JobRunnerTest, ReportsAnExceptionOnTheOwnersThread) {
    JobRunner jobs;
    LogCapture log;
    std::vector<std::string> failures;
    // The three jobs cover the three outcomes: an error with a handler goes to the handler, one
    // without is logged after the job's title, and JobCancelled produces neither.
    jobs.start(
        "Failed to load", [](JobContext&) { throw std::runtime_error("disk gone"); },
        [&](const std::string& error) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            failures.push_back(error);
        });
    jobs.start("Failed to load the font", [](JobContext&) { throw std::runtime_error("no file"); });
    jobs.start("Failed to stop", [](JobContext&) { throw JobCancelled(); });
    jobs.waitUntilIdle();
    ASSERT_TRUE(waitUntil([&] { return !failures.empty() && !log.lines().empty(); }));
    // Gives an unwanted third report a chance to arrive before the exact comparisons.
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, std::vector<std::string>{"disk gone"});
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error: Failed to load the font: no file"});
}

TEST(JobRunnerTest, AnErrorOfACancelledJobIsLoggedButNotReported) {
    JobRunner jobs;
    LogCapture log;
    Gate gate;
    bool reported = false;
    const JobHandle job = jobs.start(
        "Failed to export",
        [&](JobContext& context) {
            gate.passOrCancel(context);
            // An ordinary error thrown after the cancel, unlike JobCancelled, must still reach the
            // log.
            throw std::runtime_error("write failed");
        },
        [&](const std::string&) { reported = true; });
    ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }));
    job.cancel();
    jobs.waitUntilIdle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error: Failed to export: write failed"});
}

}  // namespace
}  // namespace ridgemere
