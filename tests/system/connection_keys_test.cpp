// Connection keys of multi-server logins: their number cannot be guessed from the time,
// and a connection gets three tries at one.
#include "directory.h"
#include "server_test.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace nalo::systest {
namespace {

const std::string kLoginIncorrect = "Login incorrect.\r\n";

// A key "slot.number.id" taken apart.
struct ConnectionKey {
    std::string text;
    std::string slot;
    std::string number;
    std::string id;
};

ConnectionKey splitKey(const std::string& text) {
    const std::size_t first = text.find('.');
    const std::size_t second = text.find('.', first == std::string::npos ? 0 : first + 1);
    if (second == std::string::npos) return {text, "", "", ""};
    return {text, text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)};
}

class ConnectionKeysTest : public ServerTest {
protected:
    void SetUp() override {
        directory.addUser("alice", "alice").addUser("bob", "bob").addUser("carol", "carol");
        workSpace.setSetting("SeverInfo", "AdminServerCount", 2);
        ASSERT_NO_FATAL_FAILURE(startServer());
    }
    // Logs in on `client` with the right password and returns the key handed out.
    ConnectionKey keyFor(LineClient& client, const std::string& id) {
        client.sendLine("user " + id);
        EXPECT_EQ(client.readLine(), "+OK Password required for " + id + ".\r\n");
        client.sendLine("pass " + id);
        EXPECT_EQ(client.readLine(), kOk);
        const std::string line = client.readLine();
        const std::string prefix = "#conkey 0,127.0.0.1," + std::to_string(port()) + ",";
        EXPECT_EQ(line.substr(0, prefix.size()), prefix);
        return splitKey(line.substr(prefix.size(), line.size() - prefix.size() - 2));
    }

    Directory directory{workSpace};
};

TEST_F(ConnectionKeysTest, KeysIssuedAMomentApartHaveUnrelatedNumbers) {
    std::vector<LineClient> waiting;
    std::vector<std::int64_t> numbers;
    for (const char* id : {"alice", "bob", "carol"}) {
        waiting.push_back(connectGreeted());
        const ConnectionKey key = keyFor(waiting.back(), id);
        EXPECT_EQ(key.id, id);
        ASSERT_FALSE(key.number.empty()) << key.text;
        ASSERT_EQ(key.number.find_first_not_of("0123456789"), std::string::npos) << key.text;
        numbers.push_back(std::stoll(key.number));
        EXPECT_LE(numbers.back(), 0x7FFFFFFF) << key.text;
    }
    // A clock would have moved a few milliseconds between the keys. Random numbers are a
    // minute's worth of milliseconds apart but about once in 3 * 10^8 runs (both gaps
    // would have to be that small).
    const std::int64_t minute = 60'000;
    EXPECT_TRUE(std::llabs(numbers[1] - numbers[0]) > minute || std::llabs(numbers[2] - numbers[1]) > minute)
        << numbers[0] << ", " << numbers[1] << ", " << numbers[2];
}

TEST_F(ConnectionKeysTest, ThirdWrongKeyClosesTheConnectionTwoDoNot) {
    LineClient first = connectGreeted();
    const ConnectionKey key = keyFor(first, "bob");
    const std::string wrongNumber = std::to_string((std::stoll(key.number) + 1) % 0x80000000LL);
    const std::vector<std::string> wrongKeys = {
        key.slot + "." + wrongNumber + ".bob",
        key.slot + "." + key.number + ".alice",
        key.slot + "." + key.number,
    };

    LineClient guesser = connectGreeted();
    for (const std::string& wrong : wrongKeys) {
        guesser.sendLine("conkey " + wrong);
        EXPECT_EQ(guesser.readLine(), kFailed) << wrong;
    }
    EXPECT_EQ(guesser.readUntilClosed(), kLoginIncorrect);

    LineClient second = connectGreeted();
    for (std::size_t wrong = 0; wrong < 2; ++wrong) {
        second.sendLine("conkey " + wrongKeys[wrong]);
        EXPECT_EQ(second.readLine(), kFailed);
    }
    second.sendLine("conkey " + key.text);
    EXPECT_EQ(second.readLine(), kOk);
    EXPECT_EQ(first.readUntilClosed(), "");
    second.sendLine("rc 0");
    EXPECT_EQ(second.readLine(), kOk);
}

} // namespace
} // namespace nalo::systest
