#pragma once
#include "Kernel/conversation/call.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <vector>

// How the kernel reaches an agent thread without touching it: the thread waits on its
// signal, and the loop thread (through the calls the agent observes) or a stop wakes it.
namespace nalo::kernel::agent {

// Thrown on an agent thread when the kernel stops its agents (pause, stop): the thread
// ends at once, without touching a call.
class AgentStopped : public std::exception {
public:
    const char* what() const noexcept override { return "the agent threads are stopping"; }
};

class AgentSignal final : public CallObserver {
public:
    explicit AgentSignal(int ownCallId) : ownCallId_(ownCallId) {}

    // Loop thread: a call the agent observes changed.
    void callChanged(int callId, CallChange change) override;
    // Loop thread: the lines queued for the agent in the call, after it took one.
    void setQueuedLines(int callId, std::size_t count);
    // Any thread: the thread is to end; every wait of it ends with AgentStopped.
    void requestStop();

    bool stopRequested() const { return stopRequested_.load(std::memory_order_relaxed); }
    // The call the agent answered is gone.
    bool ownCallGone() const { return ownCallGone_.load(std::memory_order_relaxed); }

    // Waits until a line is queued in the call or the call has ended; at once for a call
    // it does not observe yet.
    void waitForLine(int callId);
    // Forgets the changes seen so far: call before looking at the calls again, so that a
    // change that comes while looking ends the next wait at once.
    void clearChanges();
    // Waits for a change after the last clearChanges(), at most `limit` when given.
    void waitForChange(std::optional<std::chrono::milliseconds> limit = std::nullopt);
    // Sleeps, waking only for a stop.
    void sleepFor(std::chrono::nanoseconds duration);
    // Throws AgentStopped when a stop was requested.
    void checkStop() const;

private:
    struct ObservedCall {
        int id = 0;
        std::size_t queuedLines = 0;
        bool ended = false;
    };
    ObservedCall& observed(int callId);  // under mutex_

    const int ownCallId_;
    std::atomic<bool> stopRequested_ = false;
    std::atomic<bool> ownCallGone_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool changed_ = false;               // guarded by mutex_
    std::vector<ObservedCall> calls_;    // guarded by mutex_; the own call and transfer calls
};

} // namespace nalo::kernel::agent
