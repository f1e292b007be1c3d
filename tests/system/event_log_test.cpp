// Event.log as an operator reads it: the start line, the stop line, and the switch that
// turns the log off.
#include "server_test.h"

#include "wait.h"

namespace nalo::systest {
namespace {

using EventLogTest = ServerTest;

// Parses the stamp with parseStamp, so a stamp that does not parse gives false. Both bounds are
// inclusive because std::time has one-second resolution and the stamp may fall in the same second
// as either end.
bool stampWithin(const std::string& stamp, std::time_t from, std::time_t to) {
    const std::optional<std::time_t> when = parseStamp(stamp);
    return when && *when >= from && *when <= to;
}

TEST_F(EventLogTest, StartIsLoggedWithTheVersion) {
    // before and after bracket startServer, so the start line's stamp must fall inside that
    // window.
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    const std::time_t after = std::time(nullptr);

    const std::vector<EventLine> lines = events();
    // Exactly one line means the start is logged once and nothing else has been written yet.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].wellFormed) << lines[0].raw;
    EXPECT_EQ(lines[0].code, "000000");
    EXPECT_EQ(lines[0].text, sjis("NALO Talk サーバは、運用を開始しました。Version ") + std::string(kVersion));
    EXPECT_TRUE(stampWithin(lines[0].stamp, before, after)) << lines[0].stamp;
}

TEST_F(EventLogTest, StopIsLoggedAfterTheStart) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    stopServer();

    const std::vector<EventLine> lines = events();
    // The file keeps the write order, so index 0 is the start line and index 1 is the stop line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].code, "000000");
    EXPECT_EQ(lines[1].code, "000001");
    EXPECT_EQ(lines[1].text, sjis("NALO Talk サーバは、運用を停止しました。"));
    EXPECT_TRUE(lines[1].wellFormed) << lines[1].raw;
}

TEST_F(EventLogTest, SwitchedOffWritesNoEventLogButTheLoginLog) {
    // The switch is set before startServer, so even the start line must be missing.
    workSpace.setSetting("LogFile", "EventLog", 0);
    ASSERT_NO_FATAL_FAILURE(startServer());
    {
        LineClient client = connectGreeted();
        ASSERT_TRUE(client.sendLine("quit"));
        EXPECT_EQ(client.readLine(), kGoodbyeLine);
        EXPECT_EQ(client.readUntilClosed(), "");
    }
    // Without events, pause and continue show in the session figures.
    server.pause();
    // Polling until the server blanks the Logon figure shows that the pause has been handled.
    ASSERT_TRUE(waitUntil([&] { return workSpace.setting("Monitor", "Logon") == ""; }));
    server.resume();
    // The figure reads "0" here because the first client has quit and closed before the pause.
    ASSERT_TRUE(waitUntil([&] { return workSpace.setting("Monitor", "Logon") == "0"; }));
    {
        LineClient afterContinue = connectGreeted();
    }
    stopServer();

    EXPECT_EQ(workSpace.findFiles("Log", "Event.log"), std::vector<std::string>{});
    EXPECT_EQ(workSpace.findFiles("", "Event.log"), std::vector<std::string>{});
    // Two login records, one per connection in this test, show that the login log stays on while
    // the event log is off.
    EXPECT_EQ(loginRecords().size(), 2u);
}

// The start line is logged with the switch on, and the pause happens with it off. Turning it on
// again before the resume makes the resume write a second 000000 line, and no line is written for
// the pause.
TEST_F(EventLogTest, SwitchIsReadAtEachEvent) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    workSpace.setSetting("LogFile", "EventLog", 0);
    server.pause();
    // A newcomer told the service is stopped: the pause has been handled in full.
    ASSERT_TRUE(waitUntil([&] {
        LineClient probe = connect();
        const auto line = probe.tryReadLine(std::chrono::milliseconds(500));
        // rfind with position 0 is a prefix test. Each poll opens a new connection, because only a
        // newcomer receives the 201 refusal.
        return line && line->rfind("-ERR 201,", 0) == 0;
    }));
    workSpace.setSetting("LogFile", "EventLog", 1);
    server.resume();
    ASSERT_TRUE(waitForEvents("000000", 2));

    const std::vector<EventLine> lines = events();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].code, "000000");
    EXPECT_EQ(lines[1].code, "000000");
}

} // namespace
} // namespace nalo::systest
