#include "Platform/message_loop.h"

namespace nalo::platform {

MessageLoop& MessageLoop::instance() {
    static MessageLoop loop;
    return loop;
}

void MessageLoop::post(std::function<void()> job) { asio::post(context_, std::move(job)); }

void MessageLoop::run() {
    loopThread_ = std::this_thread::get_id();
    context_.run();
    // Ready for the next run(); a stop() before that run() would otherwise be lost.
    context_.restart();
}

void MessageLoop::stop() { context_.stop(); }

PeriodicTimer::PeriodicTimer(MessageLoop& loop, std::chrono::milliseconds period, std::function<void()> job)
    : timer_(loop.context()), period_(period), job_(std::move(job)) {}

PeriodicTimer::~PeriodicTimer() { stop(); }

void PeriodicTimer::start() {
    stop();
    running_ = true;
    armToken_ = std::make_shared<int>(0);
    arm();
}

void PeriodicTimer::stop() {
    running_ = false;
    armToken_.reset();
    timer_.cancel();
}

void PeriodicTimer::arm() {
    timer_.expires_after(period_);
    timer_.async_wait([this, token = std::weak_ptr<int>(armToken_)](const boost::system::error_code& error) {
        if (error || token.expired()) return;
        const auto job = job_;  // a copy: the job may destroy this timer and its job_
        job();
        // The job may have stopped, restarted or destroyed this timer.
        if (!token.expired()) arm();
    });
}

} // namespace nalo::platform
