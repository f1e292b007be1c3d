/*
 * Tests the replaceable clock. clock::install routes tick(), a 32-bit millisecond counter, and
 * now(), in seconds, to a ManualClock, and install(nullptr) returns both to the system clocks. The
 * fixture uninstalls in its destructor, so no test leaves the manual source installed for the
 * next.
 */
#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace nalo::platform {
namespace {

class InstalledClock : public ::testing::Test {
protected:
    ~InstalledClock() override { clock::install(nullptr); }
    // The tick starts 256 ms below the 32-bit wrap, so the wrap test crosses it after 0x200 ms;
    // now starts at 1,000,000 seconds.
    ManualClock manual{0xFFFFFF00u, 1'000'000};
};

TEST_F(InstalledClock, TimeComesFromTheInstalledSource) {
    clock::install(&manual);
    EXPECT_EQ(clock::tick(), 0xFFFFFF00u);
    EXPECT_EQ(clock::now(), 1'000'000);
    manual.advanceMs(2500);
    // 2500 ms gives two whole seconds, and the 500 ms remainder is kept for later.
    EXPECT_EQ(clock::now(), 1'000'002);
    manual.advanceMs(600);  // the half second left over counts too
    EXPECT_EQ(clock::now(), 1'000'003);
    // The tick moved by the full 3100 ms of both advances.
    EXPECT_EQ(clock::tick(), 0xFFFFFF00u + 3100u);
}

TEST_F(InstalledClock, TickDifferencesSurviveTheWrap) {
    clock::install(&manual);
    const std::uint32_t start = clock::tick();
    manual.advanceMs(0x200);
    // 0xFFFFFF00 + 0x200 wraps to 0x100, yet the unsigned difference from start is still 0x200.
    EXPECT_EQ(clock::tick(), 0x100u);
    EXPECT_EQ(clock::tick() - start, 0x200u);
}

TEST_F(InstalledClock, UninstallingRestoresTheSystemClocks) {
    clock::install(&manual);
    clock::install(nullptr);
    // Within 2 seconds of time(), which allows for a second boundary between the two reads.
    EXPECT_NEAR(static_cast<double>(clock::now()), static_cast<double>(std::time(nullptr)), 2.0);
    const std::uint32_t start = clock::tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Only a lower bound is checked, since the sleep may last longer than 20 ms.
    EXPECT_GE(clock::tick() - start, 20u);
}

TEST(LocalTime, MatchesTheCLibrary) {
    // The epoch and one later moment, each compared field by field with localtime_r.
    for (std::time_t when : {std::time_t{0}, std::time_t{1'010'192'587}}) {
        std::tm expected{};
        localtime_r(&when, &expected);
        const std::tm local = clock::localTime(when);
        EXPECT_EQ(local.tm_year, expected.tm_year);
        EXPECT_EQ(local.tm_mon, expected.tm_mon);
        EXPECT_EQ(local.tm_mday, expected.tm_mday);
        EXPECT_EQ(local.tm_hour, expected.tm_hour);
        EXPECT_EQ(local.tm_min, expected.tm_min);
        EXPECT_EQ(local.tm_sec, expected.tm_sec);
    }
}

} // namespace
} // namespace nalo::platform
