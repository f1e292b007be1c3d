#pragma once
#include <cstdint>

namespace nalo::kernel {

// The service-hours job of the tick, every 181 s: moves the server clock on.
void serviceHoursJob(std::uint32_t tick);
void resetServiceHoursClock(std::uint32_t tick);

} // namespace nalo::kernel
