#pragma once
#include <cstdint>
#include <ctime>

// The kernel's coarse clock: chat messages, recorded messages and the chat-log cleanup
// read this stored time, which the tick refreshes (at least every 181 s).
namespace nalo::kernel::server_clock {

std::time_t now();
std::time_t previous();
// Both values to the current time (kernel start).
void reset();
// The service-hours job: the current value becomes the previous one; the time is read anew.
void advance();
// The hourly refresh: the current value is read anew.
void refresh();

} // namespace nalo::kernel::server_clock

namespace nalo::kernel {

// Service-hours status of a week rule (0 every day, 1 Monday to Friday, 2 Monday to
// Saturday), a first open hour and a first closed hour (25: open all day), at the
// server clock: 0 closed; 1 open; 60, 30 or 10: open, and the warning that many
// minutes before the end is due now.
int serviceHoursStatus(int weekRule, int startHour, int endHour);
// The same rule at given moments (local time), for tests.
int serviceHoursStatusAt(int weekRule, int startHour, int endHour, std::time_t now, std::time_t previous);

} // namespace nalo::kernel
