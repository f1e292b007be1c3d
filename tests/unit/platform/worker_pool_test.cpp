/*
 * Checks a pool of worker threads with a bounded queue. Built as (1, 1), it runs one job and holds
 * one more, so a third submit is refused and that job stays with the caller. Destroying the pool
 * discards queued jobs, which frees their captures, and waits for the job that is already running.
 */
#include "Platform/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using nalo::platform::WorkerPool;

namespace {

// Runs `done` when destroyed: tells that a job was dropped without running.
struct OnDrop {
    std::function<void()> done;
    ~OnDrop() {
        if (done) done();
    }
};

TEST(WorkerPool, FullQueueRefusesAndLeavesTheJobToTheCaller) {
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    WorkerPool pool(1, 1);
    // Keeps the only worker busy until the test releases it, so every later job can only queue.
    WorkerPool::Job blocking = [&started, released] {
        started.set_value();
        released.wait();
    };
    ASSERT_TRUE(pool.submit(blocking));
    // Waiting for the start makes sure the first job has left the queue, so the next job fills the
    // queue exactly.
    started.get_future().wait();

    WorkerPool::Job queued = [&ran] { ++ran; };
    EXPECT_TRUE(pool.submit(queued));
    WorkerPool::Job refused = [&ran] { ran += 10; };
    EXPECT_FALSE(pool.submit(refused));
    ASSERT_TRUE(refused);
    refused();  // still the caller's to run or drop
    EXPECT_EQ(ran, 10);
    // Lets the blocking job end so that the pool's destructor can join its worker.
    release.set_value();
}

TEST(WorkerPool, EndingDropsWaitingJobsAndWaitsForTheRunningOne) {
    std::promise<void> started, dropped;
    std::atomic<bool> runningFinished{false}, waitingRan{false};
    std::shared_future<void> droppedSeen = dropped.get_future().share();
    auto pool = std::make_unique<WorkerPool>(1, 4);
    WorkerPool::Job running = [&started, droppedSeen, &runningFinished] {
        started.set_value();
        droppedSeen.wait();  // still running when the pool ends
        runningFinished = true;
    };
    ASSERT_TRUE(pool->submit(running));
    started.get_future().wait();
    auto guard = std::make_shared<OnDrop>();
    guard->done = [&dropped] { dropped.set_value(); };
    WorkerPool::Job waiting = [guard, &waitingRan] { waitingRan = true; };
    // From here the job owns the only reference to the OnDrop, so `dropped` is set only when the
    // pool destroys the queued job. The running job waits for that, so the test hangs if the pool
    // joins its worker before it drops the queue.
    guard.reset();
    ASSERT_TRUE(pool->submit(waiting));

    pool.reset();
    EXPECT_TRUE(runningFinished);
    EXPECT_FALSE(waitingRan);
}

} // namespace
