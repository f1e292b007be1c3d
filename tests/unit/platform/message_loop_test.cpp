#include "Platform/message_loop.h"

#include "Platform/manual_reset_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace nalo::platform {
namespace {

using namespace std::chrono_literals;

// Runs the process's loop on a thread of its own for the length of a test.
class RunningLoop : public ::testing::Test {
protected:
    RunningLoop() : runner_([this] { loop.run(); }) {
        // Calls fail while the loop is stopped, as the previous test left it.
        auto running = std::make_shared<ManualResetEvent>();
        loop.post([running] { running->set(); });
        EXPECT_TRUE(running->waitFor(5s));
    }
    ~RunningLoop() override {
        // A second stop() would end the next test's run() at once.
        if (!stopped_) loop.stop();
        runner_.join();
    }
    void stopLoop() {
        loop.stop();
        stopped_ = true;
    }
    std::thread::id loopThreadId() const { return runner_.get_id(); }

    MessageLoop& loop = MessageLoop::instance();

private:
    std::thread runner_;
    bool stopped_ = false;
};

TEST_F(RunningLoop, PostedJobsRunOnTheLoopThreadInOrder) {
    std::vector<int> order;
    std::thread::id ranOn;
    ManualResetEvent done;
    std::thread poster([&] {
        loop.post([&] { order.push_back(1); });
        loop.post([&] {
            order.push_back(2);
            ranOn = std::this_thread::get_id();
            done.set();
        });
    });
    ASSERT_TRUE(done.waitFor(5s));
    poster.join();
    EXPECT_EQ(ranOn, loopThreadId());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(RunningLoop, CallReturnsTheJobsResult) {
    EXPECT_EQ(loop.call([] { return 42; }), 42);
    EXPECT_EQ(loop.call([] { return std::this_thread::get_id(); }), loopThreadId());
    EXPECT_FALSE(loop.onLoopThread());
    EXPECT_TRUE(loop.call([this] { return loop.onLoopThread(); }));
}

TEST_F(RunningLoop, CallFromTheLoopThreadRunsAtOnce) {
    EXPECT_EQ(loop.call([this] { return loop.call([] { return 7; }); }), 7);
}

TEST_F(RunningLoop, CallPassesOnTheJobsException) {
    EXPECT_THROW(loop.call([]() -> int { throw std::runtime_error("failed"); }), std::runtime_error);
    EXPECT_EQ(loop.call([] { return 1; }), 1);  // the loop goes on
}

TEST_F(RunningLoop, CallAfterStopFailsAtOnce) {
    stopLoop();
    bool ran = false;
    EXPECT_THROW(loop.call([&] { ran = true; }), LoopStopped);
    EXPECT_FALSE(ran);
}

TEST_F(RunningLoop, CallWaitingWhileTheLoopStopsIsReleased) {
    // The loop is busy with a job that waits for the test, so the call queues behind it.
    // The job shares its events: it may still be leaving them when the test ends.
    auto busy = std::make_shared<ManualResetEvent>();
    auto finishBusyJob = std::make_shared<ManualResetEvent>();
    loop.post([busy, finishBusyJob] {
        busy->set();
        finishBusyJob->waitFor(10s);
    });
    ASSERT_TRUE(busy->waitFor(5s));
    std::atomic<bool> ran = false;
    ManualResetEvent released;
    std::thread caller([&] {
        try {
            loop.call([&] { ran = true; });
        } catch (const LoopStopped&) {
            released.set();
        }
    });
    for (int spins = 0; loop.waitingCalls() == 0 && spins < 5000; ++spins) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(loop.waitingCalls(), 1u);

    stopLoop();
    EXPECT_TRUE(released.waitFor(5s));  // while the busy job still holds the loop
    EXPECT_THROW(loop.call([] { return 1; }), LoopStopped);  // stopping: fails at once
    finishBusyJob->set();
    caller.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(loop.waitingCalls(), 0u);
}

TEST_F(RunningLoop, ClosingAGroupReleasesItsWaitingCallsOnly) {
    // The loop is busy, so calls of the group and a plain call queue behind the job.
    auto busy = std::make_shared<ManualResetEvent>();
    auto finishBusyJob = std::make_shared<ManualResetEvent>();
    loop.post([busy, finishBusyJob] {
        busy->set();
        finishBusyJob->waitFor(10s);
    });
    ASSERT_TRUE(busy->waitFor(5s));
    CallGroup group;
    std::atomic<int> groupRan = 0;
    std::atomic<int> released = 0;
    std::vector<std::thread> members;
    for (int i = 0; i < 2; ++i)
        members.emplace_back([&] {
            try {
                loop.call(group, [&] { ++groupRan; });
            } catch (const CallGroupClosed&) {
                ++released;
            }
        });
    std::atomic<bool> plainRan = false;
    std::thread plain([&] { loop.call([&] { plainRan = true; }); });
    for (int spins = 0; loop.waitingCalls() < 3 && spins < 5000; ++spins) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(loop.waitingCalls(), 3u);

    loop.closeGroup(group);
    for (auto& member : members) member.join();  // while the busy job still holds the loop
    EXPECT_EQ(released, 2);
    EXPECT_THROW(loop.call(group, [] { return 1; }), CallGroupClosed);  // refused at once
    finishBusyJob->set();
    plain.join();
    EXPECT_TRUE(plainRan);
    EXPECT_EQ(groupRan, 0);

    loop.openGroup(group);
    EXPECT_EQ(loop.call(group, [] { return 2; }), 2);
}

TEST_F(RunningLoop, ACallOfAGroupIsReleasedWhenTheLoopStops) {
    CallGroup group;
    stopLoop();
    EXPECT_THROW(loop.call(group, [] { return 1; }), LoopStopped);
}

#ifndef NDEBUG
TEST_F(RunningLoop, LoopThreadCheckAbortsOnAnotherThreadInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(loop.assertOnLoopThread(), "from another thread while the message loop runs");
    loop.call([this] { loop.assertOnLoopThread(); });
}
#endif

TEST_F(RunningLoop, TimerFiresUntilItsJobStopsIt) {
    std::unique_ptr<PeriodicTimer> timer;
    int fired = 0;
    ManualResetEvent thirdTime;
    loop.call([&] {
        timer = std::make_unique<PeriodicTimer>(loop, 2ms, [&] {
            if (++fired == 3) {
                timer->stop();
                thirdTime.set();
            }
        });
        timer->start();
        return timer->running();
    });
    ASSERT_TRUE(thirdTime.waitFor(5s));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(loop.call([&] { return fired; }), 3);
    EXPECT_FALSE(loop.call([&] { return timer->running(); }));
    loop.call([&] { timer.reset(); });
}

TEST_F(RunningLoop, StoppedTimerCanStartAgain) {
    std::unique_ptr<PeriodicTimer> timer;
    std::atomic<int> fired = 0;
    loop.call([&] {
        timer = std::make_unique<PeriodicTimer>(loop, 1h, [&] { ++fired; });
        timer->start();
        timer->stop();
        timer = std::make_unique<PeriodicTimer>(loop, 1ms, [&] { ++fired; });
        timer->start();
        timer->stop();
        timer->start();
    });
    while (fired == 0) std::this_thread::sleep_for(1ms);
    loop.call([&] { timer.reset(); });
}

TEST_F(RunningLoop, DestroyingAnArmedTimerEndsItsJob) {
    // Destroyed at various moments around its expiry, including when the expiry is
    // already queued on the loop; the job must never run after the timer is gone.
    for (int delayMs = 0; delayMs < 8; ++delayMs) {
        auto fired = std::make_shared<std::atomic<int>>(0);
        std::unique_ptr<PeriodicTimer> timer;
        loop.call([&] {
            timer = std::make_unique<PeriodicTimer>(loop, 1ms, [fired] { ++*fired; });
            timer->start();
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const int firedBefore = loop.call([&] {
            timer.reset();
            return fired->load();
        });
        std::this_thread::sleep_for(10ms);
        EXPECT_EQ(loop.call([&] { return fired->load(); }), firedBefore);
    }
}

TEST_F(RunningLoop, ATimerJobMayDestroyItsTimer) {
    std::unique_ptr<PeriodicTimer> timer;
    ManualResetEvent fired;
    loop.call([&] {
        timer = std::make_unique<PeriodicTimer>(loop, 1ms, [&] {
            timer.reset();
            fired.set();
        });
        timer->start();
    });
    ASSERT_TRUE(fired.waitFor(5s));
    EXPECT_EQ(loop.call([&] { return timer.get(); }), nullptr);
}

TEST(MessageLoop, CallToAStoppedLoopFailsAtOnce) {
    MessageLoop& loop = MessageLoop::instance();
    std::thread runner([&] { loop.run(); });
    loop.stop();
    runner.join();
    EXPECT_THROW(loop.call([] { return 1; }), LoopStopped);
}

TEST(MessageLoop, StopBeforeRunEndsThatRun) {
    MessageLoop& loop = MessageLoop::instance();
    loop.stop();
    std::thread runner([&] { loop.run(); });
    runner.join();  // returns without another stop()
}

} // namespace
} // namespace nalo::platform
