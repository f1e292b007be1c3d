#pragma once
#include <cstdint>

namespace nalo::kernel {

// When a periodic job of the tick last ran. A job is due when its period in whole
// seconds has passed since then, or when the tick count has wrapped.
class JobPeriod {
public:
    explicit constexpr JobPeriod(std::uint32_t periodSeconds) : periodSeconds_(periodSeconds) {}

    void reset(std::uint32_t tick) { lastRun_ = tick; }
    std::uint32_t lastRun() const { return lastRun_; }

    // True (and the job's run recorded) when the job is due at `tick`.
    bool due(std::uint32_t tick) {
        if (tick >= lastRun_ && (tick - lastRun_) / 1000 < periodSeconds_) return false;
        lastRun_ = tick;
        return true;
    }

private:
    std::uint32_t periodSeconds_;
    std::uint32_t lastRun_ = 0;
};

} // namespace nalo::kernel
