// Wrong passwords are limited per client address, across connections: once an address
// has given too many in a minute, its next password is refused unseen and the
// connection closed, while other addresses log in as before.
#include "directory.h"
#include "server_test.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace nalo::systest {
namespace {

const std::string kPasswordError = "-ERR 103,Password Error.\r\n";

struct LimitCase {
    const char* name;
    std::optional<int> setting;  // LoginFailuresPerMinute; nullopt leaves it unset
    int failures;                // wrong passwords given before the right one
    bool locked;                 // the right password is then refused
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class PasswordLimitsTest : public ServerTest, public ::testing::WithParamInterface<LimitCase> {
protected:
    void SetUp() override { directory.addUser("bob", "bob"); }

    // Gives `count` wrong passwords from 127.0.0.1, two per connection so that no
    // connection reaches its own limit of three.
    void failPasswords(int count) {
        for (int given = 0; given < count; given += 2) {
            LineClient client = connectGreeted();
            client.sendLine("user bob");
            EXPECT_EQ(client.readLine(), "+OK Password required for bob.\r\n");
            for (int attempt = given; attempt < given + 2 && attempt < count; ++attempt) {
                client.sendLine("pass wrong");
                EXPECT_EQ(client.readLine(), kPasswordError);
            }
        }
    }

    Directory directory{workSpace};
};

TEST_P(PasswordLimitsTest, TheRightPasswordAfterTheFailures) {
    const LimitCase& c = GetParam();
    if (c.setting) workSpace.setSetting("SeverInfo", "LoginFailuresPerMinute", *c.setting);
    ASSERT_NO_FATAL_FAILURE(startServer());
    failPasswords(c.failures);

    LineClient client = connectGreeted();
    client.sendLine("user bob");
    EXPECT_EQ(client.readLine(), "+OK Password required for bob.\r\n");
    client.sendLine("pass bob");
    if (c.locked) {
        EXPECT_EQ(client.readUntilClosed(), kPasswordError);
        ASSERT_TRUE(waitForEvents("020000"));
        const auto exceeded = eventsWithCode("020000");
        ASSERT_EQ(exceeded.size(), 1u);
        EXPECT_EQ(exceeded[0].text, sjis("ログイン試行回数を越えました。ID:bob IP:127.0.0.1"));
    } else {
        EXPECT_EQ(client.readLine(), kOk);
        EXPECT_TRUE(eventsWithCode("020000").empty());
    }

    LineClient elsewhere = connectGreeted({.localAddress = "127.0.0.2"});
    logIn(elsewhere, "bob", "bob");
    elsewhere.sendLine("rc 0");
    EXPECT_EQ(elsewhere.readLine(), kOk);
}

INSTANTIATE_TEST_SUITE_P(Limits, PasswordLimitsTest,
                         ::testing::Values(LimitCase{"Default", std::nullopt, 20, true},
                                           LimitCase{"Five", 5, 5, true},
                                           LimitCase{"BelowTheLimit", 5, 4, false},
                                           LimitCase{"SwitchedOff", 0, 24, false}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

} // namespace
} // namespace nalo::systest
