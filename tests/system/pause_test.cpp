// Pause (SIGUSR1) and continue (SIGUSR2): sessions closed, the listener kept, newcomers
// told that the service is stopped, and a fresh start on continue.
#include "server_test.h"

#include "wait.h"

namespace nalo::systest {
namespace {

// Each test starts from a running server whose stopped message holds double quotes. Every stopped
// reply therefore checks the doubling of quotes as well as the text. The setting is written before
// startServer, so it is in place from the first pause on.
class PauseTest : public ServerTest {
protected:
    void SetUp() override {
        workSpace.setSetting("SeverInfo", "AdminServiceStoppedMsg", stoppedMessage);
        ASSERT_NO_FATAL_FAILURE(startServer());
    }

    // Builds the stopped reply from the error code 201 and the message between double quotes. The
    // caller must pass the message with its quotes already doubled: a message a"b is passed as
    // a""b and gives -ERR 201,"a""b" with CRLF.
    static std::string stoppedReply(std::string_view quotedInside) {
        return "-ERR 201,\"" + std::string(quotedInside) + "\"\r\n";
    }

    // A Japanese text with double quotes: the reply doubles them inside its own quotes.
    const std::string stoppedMessage = sjis("本日は \"休業\" です。");
    const std::string stoppedMessageQuoted = sjis("本日は \"\"休業\"\" です。");
};

TEST_F(PauseTest, ClosesEverySessionWithoutAGoodbye) {
    LineClient first = connectGreeted();
    LineClient second = connectGreeted();
    // The reply to this line is read before the pause. Otherwise it would show up in
    // readUntilClosed below and hide whether the pause itself sent anything.
    ASSERT_TRUE(second.sendLine("userx a"));
    EXPECT_EQ(second.readLine(), unknownCommandReply("userx a"));

    ASSERT_NO_FATAL_FAILURE(pauseServer());

    // An empty remainder means the server closed the connection without sending a goodbye or any
    // other line.
    EXPECT_EQ(first.readUntilClosed(), "");
    EXPECT_EQ(second.readUntilClosed(), "");
    // Exactly one event with this code is written for the pause, however many sessions it closes.
    const std::vector<EventLine> stops = eventsWithCode("000001");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].text, sjis("NALO Talk サーバは、運用を停止しました。"));
    EXPECT_TRUE(stops[0].wellFormed) << stops[0].raw;
}

TEST_F(PauseTest, EmptiesTheSessionFigures) {
    ASSERT_NO_FATAL_FAILURE(pauseServer());
    // Polled because the figure may be written after pauseServer returns. On a timeout the message
    // shows the last value read.
    EXPECT_TRUE(waitUntil([&] { return workSpace.setting("Monitor", "Logon") == ""; }))
        << "Logon=" << workSpace.setting("Monitor", "Logon").value_or("<missing>");
    EXPECT_EQ(workSpace.setting("Monitor", "Session"), "");
    // The port figure keeps the listening port, as the listener stays open during a pause.
    EXPECT_EQ(workSpace.setting("Monitor", "Port"), std::to_string(port()));
}

TEST_F(PauseTest, NewcomerGetsTheStoppedMessageAndNoGreeting) {
    ASSERT_NO_FATAL_FAILURE(pauseServer());
    LineClient client = connect();
    EXPECT_EQ(client.readLine(), stoppedReply(stoppedMessageQuoted));
    // Had a greeting been sent after the error, it would come before the goodbye.
    ASSERT_TRUE(client.sendLine("quit"));
    EXPECT_EQ(client.readLine(), kGoodbyeLine);
    EXPECT_EQ(client.readUntilClosed(), "");
}

TEST_F(PauseTest, StoppedMessageIsReadWhenSent) {
    ASSERT_NO_FATAL_FAILURE(pauseServer());
    // Three messages are tried. The empty one gives -ERR 201,"" with CRLF. The lone quote becomes
    // two quotes inside the outer pair. Each new connection sees the value set just before it, so
    // the setting is read when a newcomer arrives, not at pause time.
    for (const std::string& message : {std::string("Closed for \"maintenance\""), std::string(), std::string("\"")}) {
        workSpace.setSetting("SeverInfo", "AdminServiceStoppedMsg", message);
        std::string quoted;
        // Doubles each double quote, the same rule that produced stoppedMessageQuoted.
        for (char c : message) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        LineClient client = connect();
        EXPECT_EQ(client.readLine(), stoppedReply(quoted)) << "message: " << message;
    }
}

TEST_F(PauseTest, GoodbyeCommandsStillWork) {
    ASSERT_NO_FATAL_FAILURE(pauseServer());
    for (const char* command : {"quit", "LOGOFF", "exit"}) {
        LineClient client = connect();
        EXPECT_EQ(client.readLine(), stoppedReply(stoppedMessageQuoted));
        ASSERT_TRUE(client.sendLine(command));
        EXPECT_EQ(client.readLine(), kGoodbyeLine) << command;
        EXPECT_EQ(client.readUntilClosed(), "") << command;
    }
}

TEST_F(PauseTest, NewcomerWhilePausedGetsNoLoginRecord) {
    {
        LineClient before = connectGreeted();
    }
    // Waits until the earlier session's record carries a disconnect time, so that connection has
    // fully ended before the pause and the count below is not thrown off.
    ASSERT_TRUE(waitUntil([&] { return loginRecords().size() == 1 && loginRecords()[0].disconnectTime() != ""; }));
    ASSERT_NO_FATAL_FAILURE(pauseServer());
    {
        LineClient paused = connect();
        EXPECT_EQ(paused.readLine(), stoppedReply(stoppedMessageQuoted));
        ASSERT_TRUE(paused.sendLine("quit"));
        EXPECT_EQ(paused.readLine(), kGoodbyeLine);
        EXPECT_EQ(paused.readUntilClosed(), "");
    }
    ASSERT_NO_FATAL_FAILURE(resumeServer());
    LineClient after = connectGreeted();

    // The record written at connect is the second one: the paused connection wrote none.
    const std::vector<LoginRecord> records = loginRecords();
    // The records are the one from before the pause and the one from `after`. The latter is still
    // open, so it has no disconnect time and 0 bytes received.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].disconnectTime(), "");
    EXPECT_EQ(records[1].bytesReceived(), "0");
}

TEST_F(PauseTest, ContinueStartsAgain) {
    ASSERT_NO_FATAL_FAILURE(pauseServer());
    LineClient pausedClient = connect();
    EXPECT_EQ(pausedClient.readLine(), stoppedReply(stoppedMessageQuoted));

    ASSERT_NO_FATAL_FAILURE(resumeServer());

    LineClient client = connectGreeted();
    ASSERT_TRUE(client.sendLine("userx again"));
    EXPECT_EQ(client.readLine(), unknownCommandReply("userx again"));
    // One start event comes from startServer and one from the continue, and the second has the
    // same text as the first.
    const std::vector<EventLine> starts = eventsWithCode("000000");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1].text, starts[0].text);
    EXPECT_EQ(workSpace.setting("Monitor", "Logon"), "0");
    EXPECT_EQ(workSpace.setting("Monitor", "Session"), "0");
    EXPECT_EQ(workSpace.setting("Monitor", "Port"), std::to_string(port()));
}

TEST_F(PauseTest, ContinueRereadsTheSettings) {
    ASSERT_NO_FATAL_FAILURE(pauseServer());
    // The setting is changed only while paused, so only a reread on continue can bring it into the
    // greeting.
    workSpace.setSetting("SeverInfo", "AdminServerCount", 2);
    ASSERT_NO_FATAL_FAILURE(resumeServer());
    LineClient client = connect();
    EXPECT_EQ(client.readLine(), greetingLine(true));
}

TEST_F(PauseTest, PauseAndContinueAgain) {
    // A second round shows that pause and continue can repeat, and the connection after the loop
    // shows the server still greets newcomers.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        LineClient client = connectGreeted();
        ASSERT_NO_FATAL_FAILURE(pauseServer());
        EXPECT_EQ(client.readUntilClosed(), "");
        ASSERT_NO_FATAL_FAILURE(resumeServer());
    }
    LineClient client = connectGreeted();
}

TEST_F(PauseTest, ContinueWithoutPauseStartsAgainAndKeepsTheSessions) {
    LineClient client = connectGreeted();
    // Continue without a pause restarts, yet the existing client is still answered and no stop
    // event is written.
    ASSERT_NO_FATAL_FAILURE(resumeServer());

    ASSERT_TRUE(client.sendLine("userx still here"));
    EXPECT_EQ(client.readLine(), unknownCommandReply("userx still here"));
    LineClient newcomer = connectGreeted();
    EXPECT_TRUE(eventsWithCode("000001").empty());
}

} // namespace
} // namespace nalo::systest
