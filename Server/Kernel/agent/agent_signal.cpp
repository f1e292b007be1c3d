/*
 * Keeps, under one mutex, a queued-line count and an end flag per observed call plus one change
 * flag. The loop thread updates them and the agent thread waits on them through one condition
 * variable. Every wait also wakes for a stop, then releases the lock and throws AgentStopped
 * through checkStop.
 */
#include "Kernel/agent/agent_signal.h"

#include <algorithm>

namespace nalo::kernel::agent {

AgentSignal::ObservedCall& AgentSignal::observed(int callId) {
    const auto found =
        std::find_if(calls_.begin(), calls_.end(), [&](const ObservedCall& call) { return call.id == callId; });
    if (found != calls_.end()) return *found;
    // A call becomes observed at its first change or queued-line count, and stays in the list from
    // then on.
    return calls_.emplace_back(ObservedCall{callId, 0, false});
}

void AgentSignal::callChanged(int callId, CallChange change) {
    std::lock_guard lock(mutex_);
    ObservedCall& call = observed(callId);
    if (change == CallChange::LineQueued) ++call.queuedLines;
    if (change == CallChange::Ended) {
        call.ended = true;
        if (callId == ownCallId_) ownCallGone_ = true;
    }
    changed_ = true;
    wake_.notify_all();
}

void AgentSignal::setQueuedLines(int callId, std::size_t count) {
    std::lock_guard lock(mutex_);
    observed(callId).queuedLines = count;
}

void AgentSignal::requestStop() {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    wake_.notify_all();
}

void AgentSignal::waitForLine(int callId) {
    std::unique_lock lock(mutex_);
    // Without this check, the predicate's observed() would add the call and wait for a line or an
    // end that may never be reported for it.
    if (std::none_of(calls_.begin(), calls_.end(), [&](const ObservedCall& call) { return call.id == callId; })) return;
    wake_.wait(lock, [&] {
        const ObservedCall& call = observed(callId);
        return call.queuedLines > 0 || call.ended || stopRequested_;
    });
    lock.unlock();
    checkStop();
}

void AgentSignal::clearChanges() {
    std::lock_guard lock(mutex_);
    changed_ = false;
}

void AgentSignal::waitForChange(std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(mutex_);
    const auto woken = [this] { return changed_ || stopRequested_; };
    if (limit)
        wake_.wait_for(lock, *limit, woken);
    else
        wake_.wait(lock, woken);
    lock.unlock();
    checkStop();
}

void AgentSignal::sleepFor(std::chrono::nanoseconds duration) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, duration, [this] { return stopRequested_.load(); });
    lock.unlock();
    checkStop();
}

void AgentSignal::checkStop() const {
    if (stopRequested()) throw AgentStopped();
}

} // namespace nalo::kernel::agent
