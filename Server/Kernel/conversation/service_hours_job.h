#pragma once
#include <cstdint>

namespace nalo::kernel {

// The service-hours job of the tick, every 181 s: moves the server clock on, pauses the
// server when its hours close and continues it when they open, and broadcasts the
// warnings 60, 30 and 10 minutes before the end.
void serviceHoursJob(std::uint32_t tick);
void resetServiceHoursClock(std::uint32_t tick);

} // namespace nalo::kernel
