#include "Kernel/conversation/server_clock.h"

#include "Platform/clock.h"

#include <array>

namespace nalo::kernel {
namespace {

constexpr int kHoursPerDay = 24;
constexpr int kSunday = 0;
constexpr int kSaturday = 6;

using HourFlags = std::array<bool, kHoursPerDay>;

bool isHour(int value) { return value >= 0 && value < kHoursPerDay; }

// The open hours run from the start hour up to the hour before the end hour, across
// midnight when the end comes first; start = end leaves every hour closed. 25 (or any
// other value that is not an hour) means open all day.
HourFlags openHours(int startHour, int endHour) {
    HourFlags open{};
    if (!isHour(startHour) || !isHour(endHour)) {
        open.fill(true);
        return open;
    }
    for (int step = 0, hour = startHour; step < kHoursPerDay && hour != endHour; ++step) {
        open[hour] = true;
        hour = (hour + 1) % kHoursPerDay;
    }
    return open;
}

// The day whose opening the current hour belongs to: when the opening runs across
// midnight, the hours up to the end hour continue the previous day's opening. Hours
// open all day (or from midnight) belong to their own day: otherwise Monday to Friday
// around the clock would close on Monday and open on Saturday.
int serviceDay(const HourFlags& open, const std::tm& local, int startHour, int endHour) {
    const bool acrossMidnight = startHour < kHoursPerDay && endHour < kHoursPerDay && startHour > endHour;
    if (open[0] && acrossMidnight && local.tm_hour <= endHour) return (local.tm_wday + 6) % 7;
    return local.tm_wday;
}

bool closedOnDay(int weekRule, int day) {
    if (weekRule == 1) return day == kSunday || day == kSaturday;
    if (weekRule == 2) return day == kSunday;
    return false;
}

// Within the last open hour: the warning whose moment the clock passed since the
// previous run.
int endWarning(const std::tm& current, const std::tm& previous) {
    if (previous.tm_hour < current.tm_hour) return 60;
    if (previous.tm_min < 30 && current.tm_min >= 30) return 30;
    if (previous.tm_min < 50 && current.tm_min >= 50) return 10;
    return 1;
}

} // namespace

int serviceHoursStatusAt(int weekRule, int startHour, int endHour, std::time_t now, std::time_t previous) {
    const HourFlags open = openHours(startHour, endHour);
    const std::tm current = platform::clock::localTime(now);
    if (closedOnDay(weekRule, serviceDay(open, current, startHour, endHour))) return 0;
    if (!open[current.tm_hour]) return 0;
    if (open[(current.tm_hour + 1) % kHoursPerDay]) return 1;
    return endWarning(current, platform::clock::localTime(previous));
}

int serviceHoursStatus(int weekRule, int startHour, int endHour) {
    return serviceHoursStatusAt(weekRule, startHour, endHour, server_clock::now(), server_clock::previous());
}

} // namespace nalo::kernel
