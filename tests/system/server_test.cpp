/*
 * Implements the ServerTest helpers. The constructor fills the work space's settings, the start
 * and stop helpers wrap ServerProcess with gtest checks, and the log readers re-parse the current
 * month's Event.log and Login.log on every call, so a waiting helper sees lines written since its
 * last look. expectStarted reads from the started server's settings whether it is a multi server,
 * and connectGreeted checks the greeting against that.
 */
#include "server_test.h"

#include "wait.h"

#include <Platform/ini.h>
#include <Platform/shift_jis.h>

#include <algorithm>

namespace nalo::systest {

std::string greetingLine(bool multiServer) {
    return std::string("+OK Welcome to NALO Revuduruderevo, NALO Talk") +
           (multiServer ? " Multi Server. " : " Single Server. ") + "Version " + std::string(kVersion) + "\r\n";
}

// For example unknownCommandReply("foo") gives -ERR 9999,Unknown command.: "foo". and CRLF; `line`
// is quoted as it is, without escaping.
std::string unknownCommandReply(std::string_view line) {
    return "-ERR 9999,Unknown command.: \"" + std::string(line) + "\".\r\n";
}

std::string sjis(std::string_view utf8) { return nalo::platform::sjis::fromUtf8(utf8); }

ServerTest::ServerTest() {
    workSpace.setSetting("SeverInfo", "AdminServerName", "127.0.0.1");
    workSpace.setSetting("SeverInfo", "AdminPortNumber", 0);
    workSpace.setSetting("SeverInfo", "Codeset", 4);
    // A free port, and a token of its own so that the server adds nothing to the file.
    workSpace.setSetting("Automation", "Port", 0);
    workSpace.setSetting("Automation", "Token", "system-test-token");
    workSpace.setSetting("WebChat", "Port", 0);
}

// A running server is stopped and must exit cleanly. One that was spawned and then ended without
// ever being told to end is reported with its status and output. A server that was never started
// needs nothing.
void ServerTest::TearDown() {
    if (server.running()) {
        stopServer();
    } else if (server.started() && !server.endRequested()) {
        ADD_FAILURE() << "the server ended by itself: " << server.status().describe() << "; its output:\n"
                      << server.output();
    }
}

void ServerTest::startServer() {
    expectStarted(server.start());
}

void ServerTest::startServer(const std::vector<std::string>& arguments) {
    expectStarted(server.start(arguments));
}

// The ASSERT returns from this function only, so callers wrap startServer in
// ASSERT_NO_FATAL_FAILURE. An unset AdminServerCount counts as 1, so only a count above 1, such as
// 2, makes later greeting checks expect the multi-server line.
void ServerTest::expectStarted(const std::string& failure) {
    ASSERT_EQ(failure, "");
    const std::string serverCount = workSpace.setting("SeverInfo", "AdminServerCount").value_or("1");
    multiServer_ = nalo::platform::ini::parseLeadingInt(serverCount) > 1;
}

void ServerTest::stopServer(int signalNumber) {
    const ExitStatus status = server.stop(signalNumber);
    EXPECT_TRUE(status.clean()) << "after signal " << signalNumber << " the server " << status.describe()
                                << "; its output:\n" << server.output();
}

LineClient ServerTest::connect(LineClient::Options options) {
    LineClient client(port(), options);
    EXPECT_TRUE(client.connected()) << client.error();
    return client;
}

LineClient ServerTest::connectGreeted(LineClient::Options options) {
    LineClient client = connect(options);
    EXPECT_EQ(client.readLine(), greetingLine(multiServer_));
    return client;
}

std::vector<EventLine> ServerTest::events() const {
    return parseEventLog(workSpace.readFile(WorkSpace::eventLogFile(std::time(nullptr))).value_or(""));
}

std::vector<EventLine> ServerTest::eventsWithCode(std::string_view code) const {
    std::vector<EventLine> found = events();
    std::erase_if(found, [&](const EventLine& line) { return line.code != code; });
    return found;
}

bool ServerTest::waitForEvents(std::string_view code, std::size_t count, std::chrono::milliseconds limit) const {
    return waitUntil([&] { return eventsWithCode(code).size() >= count; }, limit);
}

std::vector<LoginRecord> ServerTest::loginRecords() const {
    return parseLoginLog(workSpace.readFile(WorkSpace::loginLogFile(std::time(nullptr))).value_or(""));
}

void ServerTest::pauseServer() {
    // Counting first keeps an older stop event from satisfying the wait: with two stop events
    // already logged, it waits for a third.
    const std::size_t stops = eventsWithCode("000001").size();
    server.pause();
    ASSERT_TRUE(waitForEvents("000001", stops + 1)) << "no stop event after SIGUSR1";
}

void ServerTest::resumeServer() {
    const std::size_t starts = eventsWithCode("000000").size();
    server.resume();
    ASSERT_TRUE(waitForEvents("000000", starts + 1)) << "no start event after SIGUSR2";
}

int ServerTest::waitForAutomationPort() const {
    int port = 0;
    waitUntil([&] {
        // Re-read on every try until it parses above 0; when the wait runs out, the value last
        // parsed is returned.
        port = platform::ini::parseLeadingInt(workSpace.setting("Monitor", "AutomationPort").value_or(""));
        return port > 0;
    });
    return port;
}

} // namespace nalo::systest
