#include "Kernel/agent/agent_signal.h"

namespace nalo::kernel::agent {

void AgentSignal::callChanged(int callId, bool ended) {
    std::lock_guard lock(mutex_);
    if (ended && callId == ownCallId_) ownCallGone_ = true;
    changed_ = true;
    wake_.notify_all();
}

void AgentSignal::requestStop() {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
    wake_.notify_all();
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
