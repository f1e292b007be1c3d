#pragma once
#include <chrono>
#include <optional>

// The pace of an agent's script: up to 100 statements run back to back, then the thread
// sleeps out the rest of its 10 ms window. An agent answers within a moment, while a
// script that loops without waiting costs little processor time. A window that has
// passed (the script waited in a statement) starts a new one.
namespace nalo::kernel::agent {

class StepBudget {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kStatementsPerWindow = 100;
    static constexpr auto kWindow = std::chrono::milliseconds(10);

    explicit StepBudget(Clock::time_point now) : windowStart_(now) {}

    // After each statement: how long to sleep now, if at all.
    std::optional<Clock::duration> afterStatement(Clock::time_point now) {
        if (now - windowStart_ >= kWindow) {
            windowStart_ = now;
            statements_ = 0;
        }
        if (++statements_ < kStatementsPerWindow) return std::nullopt;
        const Clock::duration rest = windowStart_ + kWindow - now;
        windowStart_ += kWindow;
        statements_ = 0;
        return rest;
    }

private:
    Clock::time_point windowStart_;
    int statements_ = 0;
};

} // namespace nalo::kernel::agent
