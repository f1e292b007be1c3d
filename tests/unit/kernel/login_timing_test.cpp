// The minutes of a login, on a started kernel with relay clients and a clock the test
// moves: a connection key is good for a minute, after which the session waiting for it
// goes; an address that reached its limit of wrong passwords may try again once its
// minute has passed.
#include "Kernel/core/talk_server.h"
#include "Platform/clock.h"
#include "started_kernel.h"

#include <string>

using namespace nalo::kernel;

namespace {

constexpr const char* kFailed = "-ERR 9000,Too few arguments for the command.\r\n";
constexpr const char* kPasswordError = "-ERR 103,Password Error.\r\n";

class LoginTiming : public nalo::kernel::testing::StartedKernel {
protected:
    void prepare() override {
        nalo::platform::clock::install(&manualClock);
        writeProfileFile("SeverInfo.ini", "[SeverInfo]\r\nAdminServerName=127.0.0.1\r\nAdminPortNumber=0\r\n"
                                          "Codeset=4\r\nAdminServerCount=2\r\n");
        writeUsers({"alice", "bob"});
    }
    void TearDown() override {
        StartedKernel::TearDown();
        nalo::platform::clock::install(nullptr);
    }

    std::string newClient() {
        const std::string client = poll("0", "");
        poll(client, "");  // the greeting
        return client;
    }
    // Logs in with the right password and returns the connection key handed out.
    std::string keyOf(const std::string& id) {
        const std::string client = newClient();
        poll(client, "user " + id);
        const std::string reply = poll(client, "pass " + id);
        const std::size_t key = reply.rfind(',');
        EXPECT_EQ(reply.substr(0, 12), "+OK\r\n#conkey") << reply;
        return key == std::string::npos ? "" : reply.substr(key + 1, reply.size() - key - 3);
    }
    static std::size_t slotOf(const std::string& key) { return static_cast<std::size_t>(std::stoi(key)); }
    void advanceMs(std::uint32_t ms) {
        manualClock.advanceMs(ms);
        server().tick();
    }

    nalo::platform::ManualClock manualClock{5000, 1'800'000'000};
};

TEST_F(LoginTiming, AConnectionKeyIsGoodForAMinute) {
    const std::string aliceKey = keyOf("alice");
    const std::string bobKey = keyOf("bob");
    // No tick runs here: the key's age alone decides.
    manualClock.advanceMs(59'999);
    EXPECT_EQ(poll(newClient(), "conkey " + aliceKey), "+OK\r\n");
    manualClock.advanceMs(1);
    EXPECT_EQ(poll(newClient(), "conkey " + bobKey), kFailed);
}

TEST_F(LoginTiming, TheSessionWaitingForAKeyGoesWhenTheKeyExpires) {
    const std::string key = keyOf("bob");
    advanceMs(55'000);
    ASSERT_NE(server().session(slotOf(key)), nullptr);
    advanceMs(5'000);
    EXPECT_EQ(server().session(slotOf(key)), nullptr);
    EXPECT_EQ(poll(newClient(), "conkey " + key), kFailed);
}

TEST_F(LoginTiming, ALockedAddressMayTryAgainOnceItsMinuteHasPassed) {
    for (int failure = 0; failure < 20; failure += 2) {
        const std::string client = newClient();
        poll(client, "user bob");
        EXPECT_EQ(poll(client, "pass wrong"), kPasswordError);
        EXPECT_EQ(poll(client, "pass wrong"), kPasswordError);
    }
    advanceMs(59'999);
    std::string client = newClient();
    poll(client, "user bob");
    EXPECT_EQ(poll(client, "pass bob"), kPasswordError);
    EXPECT_EQ(poll(client, ""), "#close\r\n");

    advanceMs(1);
    client = newClient();
    poll(client, "user bob");
    EXPECT_EQ(poll(client, "pass bob").substr(0, 5), "+OK\r\n");
}

} // namespace
