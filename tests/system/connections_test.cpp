// Many clients at once: the session table grows past its first 100 slots and every
// client is served on its own.
#include "server_test.h"

namespace nalo::systest {
namespace {

using ConnectionsTest = StartedServerTest;

// 230 clients is more than twice the 100 slots of the first session table.
TEST_F(ConnectionsTest, ServesMoreClientsThanTheFirstTableHolds) {
    constexpr int kClients = 230;
    std::vector<LineClient> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(connect());
        ASSERT_EQ(clients.back().readLine(), greetingLine()) << "client " << i;
    }
    // Sending in reverse order and reading in forward order shows that each reply reaches the
    // client that sent the line, whatever the order of arrival.
    for (int i = kClients - 1; i >= 0; --i) ASSERT_TRUE(clients[i].sendLine("userx " + std::to_string(i)));
    for (int i = 0; i < kClients; ++i)
        ASSERT_EQ(clients[i].readLine(), unknownCommandReply("userx " + std::to_string(i))) << "client " << i;
    // Expects exactly one login record per connection.
    EXPECT_EQ(loginRecords().size(), static_cast<std::size_t>(kClients));
}

TEST_F(ConnectionsTest, ClientsThatComeAndGoDoNotDisturbTheOthers) {
    LineClient stayer = connectGreeted();
    // Even rounds quit with a goodbye; odd rounds leave without any command. The stayer must still
    // be answered after all 150 rounds.
    for (int round = 0; round < 150; ++round) {
        LineClient passer = connectGreeted();
        if (round % 2 == 0) {
            ASSERT_TRUE(passer.sendLine("quit"));
            ASSERT_EQ(passer.readLine(), kGoodbyeLine);
        }
    }
    ASSERT_TRUE(stayer.sendLine("userx still here"));
    EXPECT_EQ(stayer.readLine(), unknownCommandReply("userx still here"));
}

} // namespace
} // namespace nalo::systest
