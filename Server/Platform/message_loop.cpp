/*
 * Runs the process-wide loop on an asio io_context: jobs are posted to the context, and a call
 * from another thread is recorded in pending_ under the mutex before its handler is queued, so
 * exactly one taker gets each call. That taker is either the loop's handler through claim, or an
 * abandonment by stop, by run's end or by closeGroup. state_ goes idle, then running at run(),
 * stopping at stop() and stopped when run() ends, and submit refuses calls once it is stopping or
 * stopped. PeriodicTimer re-arms its steady_timer after each job, guarded by a token that stop()
 * drops.
 */
#include "Platform/message_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace nalo::platform {

MessageLoop& MessageLoop::instance() {
    static MessageLoop loop;
    return loop;
}

void MessageLoop::post(std::function<void()> job) { asio::post(context_, std::move(job)); }

void MessageLoop::run() {
    // Set before the loop starts, so call() from jobs on this thread runs them at once instead of
    // queueing behind itself.
    loopThread_ = std::this_thread::get_id();
    {
        std::lock_guard lock(mutex_);
        // A stop() that came first leaves the state at stopping, so submit keeps refusing calls,
        // and the stopped context makes run() return at once.
        if (state_ != State::stopping) state_ = State::running;
    }
    // However run() ends (a job may throw), no call is left waiting for it.
    struct Ending {
        MessageLoop& loop;
        ~Ending() { loop.ended(); }
    } ending{*this};
    context_.run();
    // Ready for the next run(); a stop() before that run() would otherwise be lost.
    context_.restart();
}

void MessageLoop::ended() {
    {
        std::lock_guard lock(mutex_);
        // Marked stopped before the abandon, so a submit racing with the end is refused rather
        // than left in pending_ with nobody to take it.
        state_ = State::stopped;
    }
    abandonPendingCalls();
}

void MessageLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        // Stopping is set before pending_ is emptied, so a racing submit is either queued in time
        // to be abandoned or refused.
        state_ = State::stopping;
    }
    abandonPendingCalls();
    context_.stop();
}

void MessageLoop::submit(std::shared_ptr<PendingCall> call, const CallGroup* group) {
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::stopping || state_ == State::stopped) throw LoopStopped();
        if (group && group->closed_) throw CallGroupClosed();
        call->group = group;
        pending_.push_back(call);
    }
    // A job that stop() abandoned stays queued until a later run(), which skips it.
    asio::post(context_, [this, call = std::move(call)] {
        // claim fails when stop or closeGroup already abandoned the call, so a job is never both
        // failed and run.
        if (claim(*call)) call->run();
    });
}

std::size_t MessageLoop::waitingCalls() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

bool MessageLoop::claim(const PendingCall& call) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const auto& entry) { return entry.get() == &call; });
    if (found == pending_.end()) return false;
    pending_.erase(found);
    return true;
}

void MessageLoop::abandonPendingCalls() {
    std::vector<std::shared_ptr<PendingCall>> abandoned;
    {
        std::lock_guard lock(mutex_);
        // The swap empties pending_ under the lock; the promises are failed after it is released.
        abandoned.swap(pending_);
    }
    for (const auto& call : abandoned) call->abandon(std::make_exception_ptr(LoopStopped()));
}

void MessageLoop::closeGroup(CallGroup& group) {
    std::vector<std::shared_ptr<PendingCall>> abandoned;
    {
        std::lock_guard lock(mutex_);
        // Set under the same lock that submit checks, so no call of the group can be queued after
        // the abandon below.
        group.closed_ = true;
        // The group's calls move to the tail, keeping the others in order; the tail is copied out
        // and erased.
        const auto ofGroup = std::stable_partition(pending_.begin(), pending_.end(),
                                                   [&](const auto& call) { return call->group != &group; });
        abandoned.assign(ofGroup, pending_.end());
        pending_.erase(ofGroup, pending_.end());
    }
    for (const auto& call : abandoned) call->abandon(std::make_exception_ptr(CallGroupClosed()));
}

void MessageLoop::openGroup(CallGroup& group) {
    std::lock_guard lock(mutex_);
    group.closed_ = false;
}

void MessageLoop::throwIfClosed(const CallGroup& group) const {
    std::lock_guard lock(mutex_);
    if (group.closed_) throw CallGroupClosed();
}

void MessageLoop::reportOffLoopThread(const CodeLocation& where) {
    std::fprintf(stderr, "%s:%u (%s): loop-thread state used from another thread while the message loop runs\n",
                 where.file_name(), static_cast<unsigned>(where.line()), where.function_name());
    std::abort();
}

PeriodicTimer::PeriodicTimer(MessageLoop& loop, std::chrono::milliseconds period, std::function<void()> job)
    : timer_(loop.context()), period_(period), job_(std::move(job)) {}

PeriodicTimer::~PeriodicTimer() { stop(); }

void PeriodicTimer::start() {
    stop();
    running_ = true;
    // A fresh token for each start: handlers armed earlier hold weak copies of the old one, which
    // has expired.
    armToken_ = std::make_shared<int>(0);
    arm();
}

void PeriodicTimer::stop() {
    running_ = false;
    // Dropping the token expires every weak copy; cancel makes a wait in progress finish with an
    // error.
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
