#pragma once
#include <cstdint>

namespace nalo::kernel {

// The idle sweep of the tick, every 61 s: connections silent for 1500 s are closed and
// their records freed; the open sessions are counted as the logged-on figure.
void idleSweep(std::uint32_t tick);
void resetIdleSweep(std::uint32_t tick);

inline constexpr std::uint32_t kIdleLimitSeconds = 1500;

} // namespace nalo::kernel
