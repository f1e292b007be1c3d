#pragma once
#include <cstdint>
#include <ctime>

namespace nalo::platform {

// Where the time comes from. The system source reads the real clocks; tests install
// their own source to move time.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual std::uint32_t tick() = 0;   // milliseconds, wraps like a 32-bit tick count
    virtual std::time_t now() = 0;      // calendar seconds
};

namespace clock {
std::uint32_t tick();
std::time_t now();
std::tm localTime(std::time_t when);    // local time; the zero time gives the epoch in local time
// Installs a source; nullptr restores the system clocks. The caller keeps ownership.
void install(ClockSource* source);
} // namespace clock

// A clock that stands still until told to move.
class ManualClock : public ClockSource {
public:
    ManualClock(std::uint32_t tick, std::time_t now) : tick_(tick), now_(now) {}
    std::uint32_t tick() override { return tick_; }
    std::time_t now() override { return now_; }
    // Moves both clocks; calendar seconds follow the milliseconds, remainders included.
    void advanceMs(std::uint32_t ms) {
        tick_ += ms;
        const std::uint32_t carried = millisecondsIntoSecond_ + ms % 1000;
        now_ += ms / 1000 + carried / 1000;
        millisecondsIntoSecond_ = carried % 1000;
    }
    void setNow(std::time_t now) { now_ = now; }
    void setTick(std::uint32_t tick) { tick_ = tick; }

private:
    std::uint32_t tick_;
    std::time_t now_;
    std::uint32_t millisecondsIntoSecond_ = 0;
};

} // namespace nalo::platform
