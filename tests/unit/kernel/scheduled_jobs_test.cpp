// The jobs of the tick on a started kernel, driven by a clock the test moves: the idle
// sweep, the server's service hours with their warnings, and the network-rate log.
#include "Kernel/conversation/service_hours_job.h"
#include "Kernel/conversation/traffic_log.h"
#include "Kernel/core/idle_sweep.h"
#include "Platform/clock.h"
#include "started_kernel.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace nalo::kernel;
namespace platform_clock = nalo::platform::clock;

namespace {

// Builds the time_t of a UTC wall time at second 0; timegm ignores TZ.
std::time_t utc(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return timegm(&tm);
}

class ScheduledJobs : public nalo::kernel::testing::StartedKernel {
protected:
    // Sets the zone to UTC so local times match utc(), installs the manual clock, and writes
    // service hours 9 to 18 with three end warnings.
    void prepare() override {
        setenv("TZ", "UTC0", 1);
        tzset();
        platform_clock::install(&manualClock);
        writeProfileFile("SeverInfo.ini", "[SeverInfo]\r\nAdminServerName=127.0.0.1\r\nAdminPortNumber=0\r\n"
                                          "AdminServiceStartTime=9\r\nAdminServiceEndTime=18\r\n"
                                          "AdminServiceEnd60mMsg=one hour\r\nAdminServiceEnd30mMsg=half\r\n"
                                          "AdminServiceEnd10mMsg=ten\r\n");
    }
    // The kernel is torn down while the manual clock is still installed; only then is the clock
    // removed.
    void TearDown() override {
        StartedKernel::TearDown();
        platform_clock::install(nullptr);
    }
    // Moves both clocks and runs one tick.
    void advanceSeconds(std::uint32_t seconds) {
        // seconds * 1000 is 32-bit unsigned, so a single step of more than 4,294,967 seconds would
        // wrap.
        manualClock.advanceMs(seconds * 1000);
        server().tick();
    }
    // Reads Log/YYYY/MM/Event.log for the clock's current month, padding months 1 to 9 with a
    // zero; a missing file reads as empty.
    std::string eventLog() {
        const std::tm local = platform_clock::localTime(manualClock.now());
        std::ostringstream path;
        path << (workSpace / "Log").string() << "/" << local.tm_year + 1900 << "/" << (local.tm_mon < 9 ? "0" : "")
             << local.tm_mon + 1 << "/Event.log";
        std::ifstream file(path.str(), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    static int count(const std::string& text, const std::string& what) {
        int found = 0;
        // Restarting the search at at + 1 also counts overlapping matches.
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
        return found;
    }
    std::string newRelayClient() {
        std::string key;
        server().relayExchange("0", "", "10.1.1.1", key);
        return key;
    }

    nalo::platform::ManualClock manualClock{1000, utc(2026, 12, 11, 16, 40)};  // a Friday
};

} // namespace

TEST_F(ScheduledJobs, IdleConnectionGoesAfter1500SilentSeconds) {
    const std::string key = newRelayClient();
    const std::size_t slot = static_cast<std::size_t>(std::stoi(key) - 1);
    // At 1499 silent seconds the session and the logged-on figure remain. The next 61 seconds pass
    // the limit, so the sweep removes the session and logs one event.
    advanceSeconds(1499);
    ASSERT_NE(server().session(slot), nullptr);
    EXPECT_EQ(server().loggedOnFigure, 1);
    advanceSeconds(61);
    EXPECT_EQ(server().session(slot), nullptr);
    EXPECT_EQ(server().loggedOnFigure, 0);
    EXPECT_EQ(count(eventLog(), " 000020 "), 1);
}

TEST_F(ScheduledJobs, ActivityKeepsAConnection) {
    const std::string key = newRelayClient();
    advanceSeconds(1000);
    std::string output;
    // An empty exchange counts as activity, so 1000 seconds later the session has been idle for
    // only 1000 seconds.
    server().relayExchange(key, "", "10.1.1.1", output);
    advanceSeconds(1000);
    EXPECT_NE(server().session(static_cast<std::size_t>(std::stoi(key) - 1)), nullptr);
}

TEST_F(ScheduledJobs, EachEndWarningOnceThenPauseAndContinueWithTheHours) {
    // From 16:40 on Friday to 18:10 in 181-second runs.
    for (int run = 0; run < 30; ++run) advanceSeconds(181);
    // The steps end at 18:10:30 and cross 17:00, 17:30 and 17:50, each exactly once.
    const std::string log = eventLog();
    EXPECT_EQ(count(log, " 000040 "), 3);  // 60, 30 and 10 minutes before the end
    EXPECT_FALSE(server().running());
    EXPECT_TRUE(server().paused());
    EXPECT_EQ(count(log, " 000001 "), 1);

    // Next morning, 08:58 plus one step is 09:01:01, inside the service hours, so the server runs
    // again.
    manualClock.setNow(utc(2026, 12, 12, 8, 58));
    advanceSeconds(181);
    EXPECT_TRUE(server().running());
    EXPECT_EQ(count(eventLog(), " 000000 "), 2);
}

// The time is rounded down to its five-minute mark: 05:07 gives 05:05 and 05:59 gives 05:55.
// Taking the last argument as milliseconds, 30000 bytes over 300000 ms is 240000 bits in 300 s, or
// 800 bits per second, written as 8000; 1500 bytes give 400. Each rate is right-aligned in a
// 12-character field, followed by an empty 16-character field.
TEST(TrafficLogLine, RatesAreTenTimesBitsPerSecondAtTheFiveMinuteMark) {
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(trafficLogLine(utc(2026, 3, 4, 5, 7), 30000, 1500, 300000),
              "2026/03/04 05:05:00,        8000,         400,                \r\n");
    EXPECT_EQ(trafficLogLine(utc(2026, 3, 4, 5, 59), 0, 0, 50), "2026/03/04 05:55:00,           0,           0,"
                                                                  "                \r\n");
}
