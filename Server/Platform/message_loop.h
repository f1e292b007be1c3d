#pragma once
#include "Platform/asio.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>

namespace nalo::platform {

// The process's message loop: one io_context that the host runs on its thread and
// that everything else posts to, like a thread's message queue. Host and kernel
// share the one instance.
class MessageLoop {
public:
    static MessageLoop& instance();

    asio::io_context& context() { return context_; }

    // Queues a job to run on the loop thread. Safe from any thread.
    void post(std::function<void()> job);

    // Runs the job on the loop thread and waits for its result. From the loop
    // thread itself the job runs at once.
    template <class Job>
    auto call(Job job) -> std::invoke_result_t<Job> {
        if (onLoopThread()) return job();
        std::packaged_task<std::invoke_result_t<Job>()> task(std::move(job));
        auto result = task.get_future();
        asio::post(context_, [&task] { task(); });
        return result.get();
    }

    // Runs the loop on the calling thread until stop(); that thread becomes the loop thread
    // and stays it after run() returns (shut-down code then still runs jobs at once).
    // A stop() that comes before run() makes that run() return at once.
    void run();
    void stop();
    bool onLoopThread() const { return std::this_thread::get_id() == loopThread_.load(); }

private:
    MessageLoop() = default;
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> keepAlive_{context_.get_executor()};
    std::atomic<std::thread::id> loopThread_{};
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
