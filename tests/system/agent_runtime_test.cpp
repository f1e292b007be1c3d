// The agent threads: a pause or a stop ends every one of them, also those that wait in
// GetChat or Sleep or loop without waiting, and at most [Agent] MaxRunning run at once.
#include "agent_fixture.h"

#include "wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

namespace nalo::systest {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kEchoScript = {"Do",          "  t = GetChat", "  If Len(t) == 0 Then", "    Quit",
                                              "  EndIf",     "  SetChat(t)",  "Loop"};

class AgentRuntimeTest : public AgentTest {
protected:
    // The server's threads, as /proc lists them.
    std::size_t serverThreads() {
        std::error_code error;
        const std::filesystem::directory_iterator tasks("/proc/" + std::to_string(server.pid()) + "/task", error);
        return error ? 0 : static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
    }
    // Three agents busy in three ways: waiting in GetChat, in a long Sleep, and looping.
    void callBusyAgents(LineClient& alice, LineClient& bob, LineClient& carol) {
        const int echo = callAnsweredByAgent({alice}, "echo#", "Echo");
        alice.sendLine("msg " + std::to_string(echo) + ",ping");
        EXPECT_LINES(alice, {aliceLine(echo, 2, "ping"), kOk, agentLine(echo, 3, "echo#", "Echo", "ping")});
        const int sleeper = callAnsweredByAgent({bob, "bob", "Bobby"}, "sleeper#", "Sleeper");
        EXPECT_LINES(bob, {agentLine(sleeper, 2, "sleeper#", "Sleeper", "sleeping")});
        callAnsweredByAgent({carol, "carol", "Carol C"}, "loop#", "Loop");
    }

    void SetUp() override {
        addAgent("echo#", "Echo", kEchoScript);
        addAgent("sleeper#", "Sleeper", {"SetChat(\"sleeping\")", "Sleep(100000)", "SetChat(\"awake\")"});
        addAgent("loop#", "Loop", {"n = 0", "Do", "  n = n + 1", "Loop"});
    }
};

TEST_F(AgentRuntimeTest, PauseEndsEveryAgentThreadAndContinueRunsThemAgain) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    const std::size_t threadsBefore = serverThreads();
    ASSERT_NO_FATAL_FAILURE(callBusyAgents(alice, bob, carol));
    EXPECT_GE(serverThreads(), threadsBefore + 3);

    ASSERT_NO_FATAL_FAILURE(pauseServer());
    for (LineClient* caller : {&alice, &bob, &carol}) EXPECT_TRUE(caller->readUntilClosed().has_value());
    EXPECT_LE(serverThreads(), threadsBefore);

    ASSERT_NO_FATAL_FAILURE(resumeServer());
    LineClient again = loggedIn("alice");
    const int echo = callAnsweredByAgent({again}, "echo#", "Echo");
    again.sendLine("msg " + std::to_string(echo) + ",back");
    EXPECT_LINES(again, {aliceLine(echo, 2, "back"), kOk, agentLine(echo, 3, "echo#", "Echo", "back")});
}

TEST_F(AgentRuntimeTest, StopEndsEveryAgentThread) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    ASSERT_NO_FATAL_FAILURE(callBusyAgents(alice, bob, carol));
    stopServer();  // expects a clean exit within the stop's bound
}

TEST_F(AgentRuntimeTest, AtMostMaxRunningScriptsRunAtOnce) {
    workSpace.setSetting("Agent", "MaxRunning", 2);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    const int first = callAnsweredByAgent({alice}, "echo#", "Echo");
    callAnsweredByAgent({bob, "bob", "Bobby"}, "echo#", "Echo");

    // A third ring finds two scripts running: the call rings on, unanswered.
    const int third = callUnanswered(carol, "echo#");
    ASSERT_TRUE(waitForEvents("000051"));
    const std::vector<EventLine> limits = eventsWithCode("000051");
    ASSERT_EQ(limits.size(), 1u);
    EXPECT_EQ(limits[0].text, sjis("エージェントの同時実行数が上限に達しました。ID:echo#"));
    EXPECT_QUIET(carol);

    // Once a script has ended, a ring is answered again.
    alice.sendLine("ath " + std::to_string(first));
    EXPECT_LINES(alice, {kOk, "#disc " + std::to_string(first) + "\r\n"});
    carol.sendLine("ath " + std::to_string(third));
    EXPECT_LINES(carol, {kOk, "#disc " + std::to_string(third) + "\r\n"});
    const bool answered = waitUntil(
        [&] {
            const int call = callUnanswered(carol, "echo#");
            const auto next = carol.tryReadLine(500ms);
            if (next && next->starts_with("#con ")) return true;
            carol.sendLine("ath " + std::to_string(call));
            EXPECT_LINES(carol, {kOk, "#disc " + std::to_string(call) + "\r\n"});
            return false;
        },
        10s, 0ms);
    EXPECT_TRUE(answered) << "no script ran after the first one ended";
}

} // namespace
} // namespace nalo::systest
