#pragma once
#include <cstdint>
#include <ctime>

namespace nalo::kernel {

// Closes the groups and parties whose limit date has passed: state 0, hidden, an event
// each, and the list refresh counter raised so that clients reload their lists.
void runExpiryWalk(std::time_t now);

// The hourly job of the tick: runs the walk when 3601 s have passed since the last one
// (or the tick has wrapped).
void hourlyExpiryCheck(std::uint32_t tick);
// Starts the hourly count afresh (at every start, after the walk).
void resetExpiryClock(std::uint32_t tick);

} // namespace nalo::kernel
