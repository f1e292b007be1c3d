#pragma once
#include "line_client.h"
#include "log_files.h"
#include "server_process.h"
#include "work_space.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nalo::systest {

// The version the server reports in its greeting, [Monitor] Version and the start event.
inline constexpr std::string_view kVersion = "1.00.001";

// Fixed texts of the protocol.
std::string greetingLine(bool multiServer = false);
std::string unknownCommandReply(std::string_view line);   // error 9999 quoting `line`
inline const std::string kGoodbyeLine = "+OK Bye NALO Talk Server.\r\n";
inline const std::string kOk = "+OK\r\n";
// The generic failure of every handler (error 9000).
inline const std::string kFailed = "-ERR 9000,Too few arguments for the command.\r\n";

// Shift_JIS of a UTF-8 literal, for texts the server keeps and writes in Shift_JIS.
std::string sjis(std::string_view utf8);

// Base of the system tests: a fresh work space whose settings make the server listen on
// an ephemeral loopback port (its automation endpoint too) and speak Shift_JIS to clients
// (Codeset 4). A test changes
// settings with workSpace.setSetting(...) before startServer(). TearDown stops the
// server with SIGTERM and expects a clean exit.
class ServerTest : public ::testing::Test {
protected:
    ServerTest();
    void TearDown() override;

    // Use as ASSERT_NO_FATAL_FAILURE(startServer()). Without arguments the server gets
    // `--workspace <root>`.
    void startServer();
    void startServer(const std::vector<std::string>& arguments);
    // Stops the server now (SIGTERM by default) and expects exit code 0.
    void stopServer(int signalNumber = SIGTERM);

    int port() const { return server.port(); }
    // A connection whose greeting is not read yet.
    LineClient connect(LineClient::Options options = {});
    // A connection whose greeting has been read and checked (the multi-server greeting
    // when the server started with AdminServerCount above 1).
    LineClient connectGreeted(LineClient::Options options = {});

    // Event.log of the current month.
    std::vector<EventLine> events() const;
    std::vector<EventLine> eventsWithCode(std::string_view code) const;
    // Waits until Event.log of the current month has at least `count` lines of `code`.
    bool waitForEvents(std::string_view code, std::size_t count = 1,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // The automation endpoint's port, once the server has written it to [Monitor]
    // AutomationPort; 0 when it does not within 5 s.
    int waitForAutomationPort() const;
    // The same for the web-chat endpoint's [Monitor] WebChatPort.
    int waitForWebChatPort() const;
    // Login.log of the current month.
    std::vector<LoginRecord> loginRecords() const;

    // Signal a pause (a continue) and wait for its last visible effect, the stop (start)
    // event.
    void pauseServer();
    void resumeServer();

    WorkSpace workSpace;
    ServerProcess server{workSpace};

private:
    void expectStarted(const std::string& failure);
    bool multiServer_ = false;
};

// A fixture whose server is started, with the base settings, before each test.
class StartedServerTest : public ServerTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startServer()); }
};

} // namespace nalo::systest
