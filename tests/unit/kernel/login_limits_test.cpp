// The table of failed passwords per client address: a minute at a time, forgetting
// addresses whose minute has passed, never holding more than its capacity.
#include "Kernel/core/login_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nalo::kernel::LoginFailureTable;

namespace {

constexpr std::uint32_t kStart = 0xFFFF0000u;  // the tick wraps within these minutes
// Ticks count milliseconds.
constexpr std::uint32_t kSecond = 1000;

struct LockCase {
    const char* name;
    int limit;
    std::vector<std::uint32_t> failuresAt;  // ms after kStart
    std::uint32_t askedAt;                  // ms after kStart
    bool locked;
};

TEST(LoginFailureTable, LockedFromTheFailureThatReachesTheLimitUntilTheMinutePassed) {
    // The minute runs from an address's first failure. With limit 3 and failures at 0, 1 and 2 s,
    // the address is locked from 2 s through 59.999 s and free at 60 s. A failure at 61 s starts a
    // new minute with a count of one.
    const LockCase cases[] = {
        {"below the limit", 3, {0, 1 * kSecond}, 2 * kSecond, false},
        {"at the limit", 3, {0, 1 * kSecond, 2 * kSecond}, 2 * kSecond, true},
        {"the minute's last moment", 3, {0, 1 * kSecond, 2 * kSecond}, 60 * kSecond - 1, true},
        {"the minute has passed", 3, {0, 1 * kSecond, 2 * kSecond}, 60 * kSecond, false},
        {"a failure after the minute starts a new one", 3, {0, 1 * kSecond, 61 * kSecond}, 62 * kSecond, false},
        {"the new minute counts afresh", 2, {0, 61 * kSecond, 62 * kSecond}, 63 * kSecond, true},
        {"limit 0 locks nobody", 0, {0, 1, 2, 3}, 4, false},
        {"a negative limit locks nobody", -1, {0, 1, 2, 3}, 4, false},
    };
    for (const LockCase& c : cases) {
        LoginFailureTable table;
        for (const std::uint32_t at : c.failuresAt) table.noteFailure("10.0.0.1", kStart + at, c.limit);
        EXPECT_EQ(table.locked("10.0.0.1", kStart + c.askedAt, c.limit), c.locked) << c.name;
        // Failures of one address never lock another.
        EXPECT_FALSE(table.locked("10.0.0.2", kStart + c.askedAt, c.limit)) << c.name;
    }
}

TEST(LoginFailureTable, OnlyTheFailureThatReachesTheLimitSaysSo) {
    LoginFailureTable table;
    std::vector<bool> reached;
    // The return is true only for the failure that makes the count equal the limit. With limit 3
    // that is the third of five; limit 0 never reports it.
    for (int failure = 0; failure < 5; ++failure) reached.push_back(table.noteFailure("10.0.0.1", kStart, 3));
    EXPECT_EQ(reached, (std::vector<bool>{false, false, true, false, false}));
    EXPECT_FALSE(table.noteFailure("10.0.0.1", kStart, 0));
}

TEST(LoginFailureTable, AddressesWhoseMinutePassedAreForgotten) {
    LoginFailureTable table;
    table.noteFailure("10.0.0.1", kStart, 20);
    table.noteFailure("10.0.0.2", kStart + 30 * kSecond, 20);
    // At 60 s the minute that began at 0 has passed, but the one from 30 s runs until 90 s, so one
    // address remains.
    table.forgetPassed(kStart + 60 * kSecond);
    EXPECT_EQ(table.size(), 1u);
    table.forgetPassed(kStart + 90 * kSecond);
    EXPECT_EQ(table.size(), 0u);
}

TEST(LoginFailureTable, AFullTableMakesRoomForANewAddress) {
    // Capacity 2.
    LoginFailureTable table(2);
    table.noteFailure("10.0.0.1", kStart, 1);                  // locked, minute passes at 60 s
    table.noteFailure("10.0.0.2", kStart + 30 * kSecond, 1);   // locked until 90 s

    // A minute that has passed goes first.
    table.noteFailure("10.0.0.3", kStart + 61 * kSecond, 1);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_TRUE(table.locked("10.0.0.2", kStart + 61 * kSecond, 1));
    EXPECT_TRUE(table.locked("10.0.0.3", kStart + 61 * kSecond, 1));

    // With every minute still running, the one that began first goes.
    table.noteFailure("10.0.0.4", kStart + 62 * kSecond, 1);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_FALSE(table.locked("10.0.0.2", kStart + 62 * kSecond, 1));
    EXPECT_TRUE(table.locked("10.0.0.3", kStart + 62 * kSecond, 1));
    EXPECT_TRUE(table.locked("10.0.0.4", kStart + 62 * kSecond, 1));
}

TEST(LoginFailureTable, ManyAddressesNeverGrowItBeyondItsCapacity) {
    LoginFailureTable table(64);
    // 1000 distinct addresses one millisecond apart, each with one failure below its limit of 20.
    for (int address = 0; address < 1000; ++address)
        table.noteFailure("10.0." + std::to_string(address / 256) + "." + std::to_string(address % 256),
                          kStart + static_cast<std::uint32_t>(address), 20);
    EXPECT_EQ(table.size(), 64u);
    // Texts longer than any address share one entry.
    const std::string longText(1000, 'x');
    LoginFailureTable another;
    // The two texts differ only after 1000 characters and land in one entry, so the two failures
    // meet limit 2 and the address is locked.
    another.noteFailure(longText, kStart, 2);
    another.noteFailure(longText + "y", kStart, 2);
    EXPECT_TRUE(another.locked(longText, kStart, 2));
    EXPECT_EQ(another.size(), 1u);
}

} // namespace
