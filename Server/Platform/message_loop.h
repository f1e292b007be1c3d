#pragma once
#include "Platform/asio.h"
#include "Platform/code_location.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

namespace nalo::platform {

// What MessageLoop::call throws when its job will not run.
class CallAbandoned : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The loop is stopping or stopped: the job did not run.
class LoopStopped : public CallAbandoned {
public:
    LoopStopped() : CallAbandoned("the message loop is stopping or stopped; the job did not run") {}
};

// The caller's group was closed: the job did not run.
class CallGroupClosed : public CallAbandoned {
public:
    CallGroupClosed() : CallAbandoned("the group of calls is closed; the job did not run") {}
};

// The calls of a set of threads that their owner releases together while the loop goes on
// running (agent threads at a pause): closing the group releases the calls that wait for
// their turn and refuses new ones until the group is opened again. Open at first.
class CallGroup {
    friend class MessageLoop;
    bool closed_ = false;  // guarded by the loop's mutex
};

// The process's message loop: one io_context that the host runs on its thread and
// that everything else posts to, like a thread's message queue. Host and kernel
// share the one instance.
class MessageLoop {
public:
    static MessageLoop& instance();

    asio::io_context& context() { return context_; }

    // Queues a job to run on the loop thread. Safe from any thread.
    void post(std::function<void()> job);

    // Runs the job on the loop thread and waits for its result (or its exception). From
    // the loop thread itself the job runs at once, also after run() returned (shut-down
    // code). From another thread it throws LoopStopped, without running the job, when the
    // loop is stopping or stopped, or when it stops before the job's turn came: a caller
    // is never left waiting for a loop that will not run its job. A call made before the
    // first run() waits for that run.
    template <class Job>
    auto call(Job job) -> std::invoke_result_t<Job> {
        if (onLoopThread()) return job();
        using Result = std::invoke_result_t<Job>;
        auto waiter = std::make_shared<Waiter<Result, Job>>(std::move(job));
        std::future<Result> result = waiter->future();
        submit(waiter, nullptr);
        return result.get();
    }

    // The same for a thread of the group: throws CallGroupClosed, without running the job,
    // when the group is closed, or when it is closed before the job's turn came.
    template <class Job>
    auto call(CallGroup& group, Job job) -> std::invoke_result_t<Job> {
        using Result = std::invoke_result_t<Job>;
        auto waiter = std::make_shared<Waiter<Result, Job>>(std::move(job));
        std::future<Result> result = waiter->future();
        if (onLoopThread()) {
            throwIfClosed(group);
            waiter->run();
        } else {
            submit(waiter, &group);
        }
        return result.get();
    }
    // Releases the group's waiting calls with CallGroupClosed and refuses its next ones.
    // Safe from any thread.
    void closeGroup(CallGroup& group);
    void openGroup(CallGroup& group);

    // Runs the loop on the calling thread until stop(); that thread becomes the loop thread
    // and stays it after run() returns (shut-down code then still runs jobs at once).
    // A stop() that comes before run() makes that run() return at once.
    void run();
    // Ends run() after the job in progress; calls that wait are released with LoopStopped.
    // Safe from any thread.
    void stop();
    bool onLoopThread() const { return std::this_thread::get_id() == loopThread_.load(); }
    // Calls from other threads that wait for their turn on the loop.
    std::size_t waitingCalls() const;

    // Debug builds: while the loop runs, a call from any other thread aborts with the
    // caller's place. The owners of loop-thread state call it at their entry points.
    void assertOnLoopThread(CodeLocation where = CodeLocation::current()) const {
#ifndef NDEBUG
        const State state = state_.load();
        if ((state == State::running || state == State::stopping) && !onLoopThread()) reportOffLoopThread(where);
#else
        (void)where;
#endif
    }

private:
    enum class State { idle, running, stopping, stopped };

    // A job that a thread waits for: run on the loop thread, or abandoned at stop.
    class PendingCall {
    public:
        virtual ~PendingCall() = default;
        virtual void run() = 0;
        virtual void abandon(std::exception_ptr reason) = 0;
        const CallGroup* group = nullptr;
    };

    template <class Result, class Job>
    class Waiter final : public PendingCall {
    public:
        explicit Waiter(Job job) : job_(std::move(job)) {}
        std::future<Result> future() { return promise_.get_future(); }
        void run() override {
            try {
                if constexpr (std::is_void_v<Result>) {
                    (*job_)();
                    promise_.set_value();
                } else {
                    promise_.set_value((*job_)());
                }
            } catch (...) {
                promise_.set_exception(std::current_exception());
            }
            job_.reset();
        }
        void abandon(std::exception_ptr reason) override {
            job_.reset();
            promise_.set_exception(std::move(reason));
        }

    private:
        std::optional<Job> job_;
        std::promise<Result> promise_;
    };

    MessageLoop() = default;
    // Queues the call, or throws LoopStopped when the loop is stopping or stopped
    // (CallGroupClosed when its group is closed).
    void submit(std::shared_ptr<PendingCall> call, const CallGroup* group);
    void throwIfClosed(const CallGroup& group) const;
    // True for the one taker of a pending call: the loop thread's run or stop's abandon.
    bool claim(const PendingCall& call);
    void abandonPendingCalls();
    void ended();
    [[noreturn]] static void reportOffLoopThread(const CodeLocation& where);

    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> keepAlive_{context_.get_executor()};
    std::atomic<std::thread::id> loopThread_{};
    mutable std::mutex mutex_;         // guards the changes of state_ and pending_
    std::atomic<State> state_{State::idle};
    std::vector<std::shared_ptr<PendingCall>> pending_;  // one per waiting thread at most
};

// A timer that calls its job every period on the message loop until stopped. Start,
// stop and destroy it on the loop thread; the job may stop or destroy its own timer.
class PeriodicTimer {
public:
    PeriodicTimer(MessageLoop& loop, std::chrono::milliseconds period, std::function<void()> job);
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    void start();
    void stop();
    bool running() const { return running_; }

private:
    void arm();
    asio::steady_timer timer_;
    std::chrono::milliseconds period_;
    std::function<void()> job_;
    bool running_ = false;
    // Each arming hands its handler a weak copy; stop() drops it, so a handler whose
    // expiry is already queued does nothing, even after the timer is gone.
    std::shared_ptr<int> armToken_;
};

} // namespace nalo::platform
