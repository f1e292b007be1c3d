#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nalo::platform {

// An event that stays signalled until reset, for threads that wait on a stop request.
class ManualResetEvent {
public:
    void set();
    void reset();
    bool isSet() const;
    // True when signalled within the timeout.
    bool waitFor(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool signalled_ = false;
};

} // namespace nalo::platform
