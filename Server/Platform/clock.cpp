/*
 * Every time read goes through one source: the installed test source when one is set, else a
 * system clock. The pointer is swapped atomically, so agent threads reading concurrently get
 * either the old or the new source.
 */
#include "Platform/clock.h"

#include <atomic>
#include <chrono>

namespace nalo::platform {
namespace {

class SystemClock : public ClockSource {
public:
    std::uint32_t tick() override {
        const auto sinceBoot = std::chrono::steady_clock::now().time_since_epoch();
        // Truncating to 32 bits makes the count wrap about every 49.7 days (2^32 ms).
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(sinceBoot).count());
    }
    std::time_t now() override { return std::time(nullptr); }
};

// Agent threads read the time too, so the installed source is swapped atomically.
std::atomic<ClockSource*> installedSource{nullptr};

ClockSource& source() {
    static SystemClock systemClock;
    ClockSource* installed = installedSource.load(std::memory_order_acquire);
    return installed ? *installed : systemClock;
}

} // namespace

namespace clock {

std::uint32_t tick() { return source().tick(); }

std::time_t now() { return source().now(); }

std::tm localTime(std::time_t when) {
    std::tm result{};
    // localtime_r fills the caller's struct instead of a shared buffer, so concurrent calls cannot
    // overwrite each other's result.
    localtime_r(&when, &result);
    return result;
}

void install(ClockSource* source) { installedSource.store(source, std::memory_order_release); }

} // namespace clock
} // namespace nalo::platform
