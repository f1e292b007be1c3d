// Relay sessions: the polling form of the protocol that the automation interface offers
// web clients, driven here in process on a started kernel.
#include "started_kernel.h"

using namespace nalo::kernel;

namespace {

class RelayExchange : public nalo::kernel::testing::StartedKernel {
protected:
    std::string poll(std::string_view key, std::string_view line) {
        std::string output;
        EXPECT_EQ(server().relayExchange(key, line, "10.0.0.9", output), 0);
        return output;
    }
    // Key "0" names no session, so the server opens one and answers with its new key.
    std::string newClient() { return poll("0", ""); }
};

} // namespace

TEST_F(RelayExchange, NewClientGetsKeyThenGreetingThenReplies) {
    const std::string key = newClient();
    ASSERT_TRUE(key.find('-') != std::string::npos) << key;
    const int number = std::stoi(key);
    ASSERT_GE(number, 1);
    const std::string secret = key.substr(key.find('-') + 1);
    EXPECT_EQ(secret.size(), 16u) << key;
    EXPECT_EQ(secret.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
    // The greeting comes on the first poll after the key, later polls carry command replies, and a
    // poll with nothing pending is empty.
    EXPECT_EQ(poll(key, ""), server().greeting());
    EXPECT_EQ(poll(key, "hello"), "-ERR 9999,Unknown command.: \"hello\".\r\n");
    EXPECT_EQ(poll(key, ""), "");

    TalkSession* session = server().session(static_cast<std::size_t>(number - 1));
    ASSERT_NE(session, nullptr);
    // The session in the slot just below the key's number holds the address of the first exchange
    // and has moved to Greeted.
    EXPECT_EQ(session->peerAddress, "10.0.0.9");
    EXPECT_EQ(session->phase, Phase::Greeted);
}

TEST_F(RelayExchange, StaleOrForeignKeysAreToldToClose) {
    const std::string key = newClient();
    const std::string other = newClient();
    EXPECT_NE(key, other);
    // An extra digit, a wrong secret and an out-of-range number are all refused, while another
    // live client's key still works.
    EXPECT_EQ(poll(key + "0", ""), "#close\r\n");
    EXPECT_EQ(poll(std::to_string(std::stoi(key)) + "-0", ""), "#close\r\n");
    EXPECT_EQ(poll("9999-1", ""), "#close\r\n");
    EXPECT_NE(poll(other, ""), "#close\r\n");
}

TEST_F(RelayExchange, QuitSaysGoodbyeAndTheNextPollIsClose) {
    const std::string key = newClient();
    poll(key, "");
    EXPECT_EQ(poll(key, "quit"), "+OK Bye NALO Talk Server.\r\n");
    EXPECT_EQ(poll(key, ""), "#close\r\n");
}

TEST_F(RelayExchange, OutputIsCutAtTheCallersBufferAndTheRestComesNext) {
    const std::string key = newClient();
    poll(key, "");
    const std::string longLine(1000, 'x');
    auto* session = server().session(static_cast<std::size_t>(std::stoi(key) - 1));
    // The lines carry no CRLF, so the cut falls exactly at kRelayAnswerLimit and the rest arrives
    // whole in the next poll.
    for (int i = 0; i < 60; ++i) session->send(longLine);
    const std::string first = poll(key, "");
    EXPECT_EQ(first.size(), TalkServer::kRelayAnswerLimit);
    const std::string second = poll(key, "");
    EXPECT_EQ(first.size() + second.size(), 60'000u);
    EXPECT_EQ(second.find_first_not_of('x'), std::string::npos);
    EXPECT_EQ(poll(key, ""), "");
}

TEST_F(RelayExchange, PausedServerAnswersServiceStoppedThenContinueGreets) {
    server().pause();
    const std::string key = newClient();
    // A session opened while paused gets error 201 instead of the greeting but can still quit;
    // after start, a new client is greeted.
    EXPECT_EQ(poll(key, ""), "-ERR 201,\"closed \"\"now\"\"\"\r\n");
    EXPECT_EQ(poll(key, "quit"), "+OK Bye NALO Talk Server.\r\n");
    server().start();
    EXPECT_EQ(poll(newClient(), ""), server().greeting());
}

TEST_F(RelayExchange, PauseClosesEveryRelaySession) {
    // A relay session from before the pause does not survive the restart, even though the server
    // is running again.
    const std::string key = newClient();
    server().pause();
    server().start();
    EXPECT_EQ(poll(key, ""), "#close\r\n");
}
