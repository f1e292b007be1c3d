#include "Kernel/conversation/server_clock.h"

#include "Platform/clock.h"

#include <atomic>

namespace nalo::kernel::server_clock {
namespace {

// Read on the kernel thread; atomic so that a reader on an agent thread sees whole values.
std::atomic<std::time_t> currentValue{0};
std::atomic<std::time_t> previousValue{0};

} // namespace

std::time_t now() { return currentValue.load(); }

std::time_t previous() { return previousValue.load(); }

void reset() {
    const std::time_t time = platform::clock::now();
    currentValue.store(time);
    previousValue.store(time);
}

void advance() {
    previousValue.store(currentValue.load());
    currentValue.store(platform::clock::now());
}

void refresh() { currentValue.store(platform::clock::now()); }

} // namespace nalo::kernel::server_clock
