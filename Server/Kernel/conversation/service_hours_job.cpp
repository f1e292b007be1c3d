#include "Kernel/conversation/service_hours_job.h"

#include "Kernel/conversation/server_clock.h"

namespace nalo::kernel {
namespace {

constexpr std::uint32_t kPeriodMs = 181 * 1000;
std::uint32_t lastRunTick = 0;

} // namespace

void resetServiceHoursClock(std::uint32_t tick) { lastRunTick = tick; }

void serviceHoursJob(std::uint32_t tick) {
    if (tick >= lastRunTick && tick - lastRunTick < kPeriodMs) return;
    lastRunTick = tick;
    server_clock::advance();
}

} // namespace nalo::kernel
