/*
 * Tests `serviceHoursStatusAt`, which takes a day setting, a start and end hour and two moments,
 * the current check and the one before it. The tests expect 0 when closed and 1 when open. They
 * expect 60, 30 or 10 when the stretch from the previous moment to now crosses a warning mark in
 * the last open hour. Moments are built as UTC times in January 2024, with TZ held at UTC by the
 * fixture. A sweep checks that each warning comes once across evenly spaced checks. A last test
 * reads the stored moments through `server_clock` with a `ManualClock` installed.
 */
#include "Kernel/conversation/server_clock.h"
#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace nalo::kernel;

namespace {

// Days of January 2024, which began on a Monday.
constexpr int kMonday = 1;
// These are day-of-month numbers. January 1 was a Monday, so day N for N from 1 to 7 is also the
// Nth weekday counting from Monday.
constexpr int kTuesday = 2;
constexpr int kFriday = 5;
constexpr int kSaturday = 6;
constexpr int kSunday = 7;

// `timegm` reads the fields as UTC whatever TZ says. For example, `at(kSunday, 23, 59)` is January
// 7 at 23:59 UTC.
std::time_t at(int day, int hour, int minute) {
    std::tm time{};
    time.tm_year = 2024 - 1900;
    time.tm_mon = 0;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    return timegm(&time);
}

// Local time is UTC while a test runs, so the moments above are the hours they name.
class ServiceHours : public ::testing::Test {
protected:
    // The code under test turns moments into local hours. Setting TZ to UTC makes those hours
    // match what `at` built, and `tzset` makes the C library read the new value.
    void SetUp() override {
        if (const char* zone = std::getenv("TZ")) savedZone_ = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Puts back the zone seen at SetUp, or removes TZ if there was none. `tzset` again makes later
    // tests run in the original zone.
    void TearDown() override {
        if (savedZone_) setenv("TZ", savedZone_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was unset at SetUp, so TearDown unsets it rather than setting an empty value.
    std::optional<std::string> savedZone_;
};

// The case names read `week` 0 as every day, 1 as Monday to Friday and 2 as Monday to Saturday.
// `now` and `previous` are the two moments, and `status` is the expected result.
struct Case {
    const char* what;
    int week, start, end;
    std::time_t now, previous;
    int status;
};

} // namespace

// For 9-18, the last open hour is 17. From 16:57 to 17:00 crosses 17:00, giving 60. From 17:28 to
// 17:31 crosses 17:30, giving 30, and 17:47 to 17:50 gives 10. A gap from 12:00 to 17:55 gives 60
// rather than the later marks. Hour 18 itself is closed.
TEST_F(ServiceHours, StatusAtMoments) {
    // For a span past midnight such as 22-2, hours before the end hour count as the previous day.
    // So Saturday 01:40 is Friday night and open, while Monday 00:30 is Sunday night and closed on
    // a Monday-to-Friday setting.
    const Case cases[] = {
        {"defaults: open at noon", 0, 25, 25, at(kMonday, 12, 0), at(kMonday, 11, 57), 1},
        {"defaults: no warning before midnight", 0, 25, 25, at(kSunday, 23, 59), at(kSunday, 22, 56), 1},
        {"defaults: open at midnight", 0, 25, 25, at(kSaturday, 0, 0), at(kFriday, 23, 57), 1},

        {"9-18 Mon-Fri: Saturday closed", 1, 9, 18, at(kSaturday, 10, 0), at(kSaturday, 9, 57), 0},
        {"9-18 Mon-Fri: before the start", 1, 9, 18, at(kFriday, 8, 59), at(kFriday, 8, 56), 0},
        {"9-18 Mon-Fri: first hour", 1, 9, 18, at(kFriday, 9, 0), at(kFriday, 8, 57), 1},
        {"9-18 Mon-Fri: hour before the last", 1, 9, 18, at(kFriday, 16, 59), at(kFriday, 16, 56), 1},
        {"9-18 Mon-Fri: crossing 17:00", 1, 9, 18, at(kFriday, 17, 0), at(kFriday, 16, 57), 60},
        {"9-18 Mon-Fri: after 17:00", 1, 9, 18, at(kFriday, 17, 3), at(kFriday, 17, 0), 1},
        {"9-18 Mon-Fri: crossing 17:30", 1, 9, 18, at(kFriday, 17, 31), at(kFriday, 17, 28), 30},
        {"9-18 Mon-Fri: after 17:30", 1, 9, 18, at(kFriday, 17, 33), at(kFriday, 17, 30), 1},
        {"9-18 Mon-Fri: crossing 17:50", 1, 9, 18, at(kFriday, 17, 50), at(kFriday, 17, 47), 10},
        {"9-18 Mon-Fri: after 17:50", 1, 9, 18, at(kFriday, 17, 59), at(kFriday, 17, 56), 1},
        {"9-18 Mon-Fri: a long gap gives the 60 warning", 1, 9, 18, at(kFriday, 17, 55), at(kFriday, 12, 0), 60},
        {"9-18 Mon-Fri: end hour closed", 1, 9, 18, at(kFriday, 18, 0), at(kFriday, 17, 57), 0},

        {"22-2 Mon-Fri: Saturday 01:40 is Friday night", 1, 22, 2, at(kSaturday, 1, 40), at(kSaturday, 1, 37), 1},
        {"22-2 Mon-Fri: Saturday 02:00 closed", 1, 22, 2, at(kSaturday, 2, 0), at(kSaturday, 1, 57), 0},
        {"22-2 Mon-Fri: Friday 23:00 open", 1, 22, 2, at(kFriday, 23, 0), at(kFriday, 22, 57), 1},
        {"22-2 Mon-Fri: Saturday 23:00 closed", 1, 22, 2, at(kSaturday, 23, 0), at(kSaturday, 22, 57), 0},
        {"22-2 Mon-Fri: Monday 00:30 is Sunday night", 1, 22, 2, at(kMonday, 0, 30), at(kMonday, 0, 27), 0},
        {"22-2 Mon-Fri: Tuesday 00:30 is Monday night", 1, 22, 2, at(kTuesday, 0, 30), at(kTuesday, 0, 27), 1},
        {"22-2: last hour crossing 01:00", 0, 22, 2, at(kTuesday, 1, 0), at(kTuesday, 0, 57), 60},
        {"22-2: last hour crossing 01:50", 0, 22, 2, at(kTuesday, 1, 51), at(kTuesday, 1, 48), 10},

        {"20-0: last hour 23 crossing 23:00", 0, 20, 0, at(kMonday, 23, 0), at(kMonday, 22, 57), 60},
        {"20-0: midnight closed", 0, 20, 0, at(kTuesday, 0, 0), at(kMonday, 23, 57), 0},

        {"22-1: a last hour at midnight gets no 60 warning (23 is not earlier than 0)", 0, 22, 1,
         at(kTuesday, 0, 0), at(kMonday, 23, 57), 1},

        {"start = end: always closed", 0, 9, 9, at(kMonday, 9, 0), at(kMonday, 8, 57), 0},
        {"start = end: closed at night too", 0, 9, 9, at(kMonday, 3, 0), at(kMonday, 2, 57), 0},

        {"9-18 Mon-Sat: Sunday closed", 2, 9, 18, at(kSunday, 10, 0), at(kSunday, 9, 57), 0},
        {"9-18 Mon-Sat: Saturday open", 2, 9, 18, at(kSaturday, 10, 0), at(kSaturday, 9, 57), 1},

        // While hour 0 is open, the hours up to the end hour belong to the previous day,
        // and "open all day" keeps hour 0 open with an end hour of 25.
        {"all day Mon-Fri: Monday noon is open", 1, 25, 25, at(kMonday, 12, 0), at(kMonday, 11, 57), 1},
        {"all day Mon-Fri: Saturday noon is closed", 1, 25, 25, at(kSaturday, 12, 0), at(kSaturday, 11, 57), 0},
        {"from midnight Mon-Fri: Monday 03:00 is Monday", 1, 0, 6, at(kMonday, 3, 0), at(kMonday, 2, 57), 1},
    };
    // EXPECT keeps going after a failure, and each failure names its case, so one bad case does
    // not hide the rest.
    for (const Case& c : cases)
        EXPECT_EQ(serviceHoursStatusAt(c.week, c.start, c.end, c.now, c.previous), c.status) << c.what;
}

// Runs 181 s apart through the last open hour give each warning exactly once.
TEST_F(ServiceHours, EachWarningOnceThroughTheLastHour) {
    // Counts how many checks returned each warning. Every other result, open or closed, falls to
    // the default branch.
    int sixty = 0, thirty = 0, ten = 0;
    std::time_t previous = at(kFriday, 16, 50);
    // The first check is at 16:53:01, then each check is 181 s after the last until 18:10. Each
    // mark at 17:00, 17:30 and 17:50 falls between exactly one pair of consecutive checks.
    for (std::time_t now = previous + 181; now < at(kFriday, 18, 10); previous = now, now += 181) {
        switch (serviceHoursStatusAt(1, 9, 18, now, previous)) {
        case 60: ++sixty; break;
        case 30: ++thirty; break;
        case 10: ++ten; break;
        default: break;
        }
    }
    EXPECT_EQ(sixty, 1);
    EXPECT_EQ(thirty, 1);
    EXPECT_EQ(ten, 1);
}

// `reset` takes the installed clock's time as the stored previous moment. After `setNow`,
// `serviceHoursStatus` still reads the stored moments, so it gives 1 until `advance` moves now to
// 17:01. Then 16:58 to 17:01 crosses 17:00 and gives 60. `refresh` updates now but leaves previous
// at 16:58.
TEST_F(ServiceHours, StatusReadsTheStoredServerClocks) {
    nalo::platform::ManualClock clock(0, at(kFriday, 16, 58));
    nalo::platform::clock::install(&clock);
    server_clock::reset();
    EXPECT_EQ(server_clock::previous(), at(kFriday, 16, 58));

    clock.setNow(at(kFriday, 17, 1));
    EXPECT_EQ(serviceHoursStatus(1, 9, 18), 1) << "the stored clock has not moved yet";
    server_clock::advance();
    EXPECT_EQ(server_clock::now(), at(kFriday, 17, 1));
    EXPECT_EQ(server_clock::previous(), at(kFriday, 16, 58));
    EXPECT_EQ(serviceHoursStatus(1, 9, 18), 60);

    clock.setNow(at(kFriday, 17, 2));
    server_clock::refresh();
    EXPECT_EQ(server_clock::now(), at(kFriday, 17, 2));
    EXPECT_EQ(server_clock::previous(), at(kFriday, 16, 58)) << "the hourly refresh keeps the previous value";
    // The local clock goes out of scope after this test, so it is uninstalled before that happens.
    nalo::platform::clock::install(nullptr);
}
