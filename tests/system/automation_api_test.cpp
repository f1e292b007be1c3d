// The automation endpoint over HTTP: the token, the error answers, the control codes, the
// figures, the connection limits and the broadcast escaping seen by a chat client.
#include "automation_fixture.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>
#include <tuple>

namespace nalo::systest {
namespace {

using nlohmann::json;

// The token setting starts empty, so the first start must create one and accept it at once. The
// new token is at least 32 lower-case hexadecimal digits and is written back without disturbing
// the other settings. A second start finds it stored and keeps it.
TEST_F(AutomationTest, AnEmptyTokenIsCreatedAtTheFirstStartAndKeptWithTheOtherSettings) {
    workSpace.setSetting("Automation", "Token", "");
    workSpace.setSetting("Keep", "Mine", "as it was");
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    const std::string created = token();
    // regex_match needs the whole token to be hexadecimal, not just some part of it.
    EXPECT_TRUE(std::regex_match(created, std::regex("[0-9a-f]{32,}"))) << created;
    EXPECT_EQ(workSpace.setting("Keep", "Mine"), "as it was");
    // The start also writes [SeverInfo] Codeset, and this is the value it must leave there.
    EXPECT_EQ(workSpace.setting("SeverInfo", "Codeset"), "4");
    EXPECT_EQ(client().call("GetStateCode", {{"UserID", "alice"}}).status, 200);

    // Stopping and starting again must read the stored token rather than make a new one, so
    // token() stays equal and the same client token is still accepted.
    stopServer();
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    EXPECT_EQ(token(), created);
    EXPECT_EQ(client().call("GetStateCode", {{"UserID", "alice"}}).status, 200);
}

// A token that is already set is used as written, and only the whole of it opens the endpoint: a
// client showing just its first part gets 401.
TEST_F(AutomationTest, AConfiguredTokenIsTheOneAsked) {
    workSpace.setSetting("Automation", "Token", "operators-own-token");
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    EXPECT_EQ(token(), "operators-own-token");
    HttpClient operators(automationPort(), "operators-own-token");
    EXPECT_EQ(operators.call("IsRegistration", {{"UserID", "alice"}}).status, 200);
    HttpClient prefix(automationPort(), "operators-own");
    EXPECT_EQ(prefix.call("IsRegistration", {{"UserID", "alice"}}).status, 401);
}

TEST_F(StartedAutomationTest, ErrorsAnswerWithTheirStatusAndAJsonText) {
    // Each row holds a refused request: whether it goes through the client that shows the token,
    // the request line, the body, any extra headers and the status expected. The wrong-token rows
    // go through the client without a token and bring their own Authorization header, so only the
    // Bearer scheme with the exact token passes. The figures refuse POST with 405 even without a
    // token, since they need none.
    struct Case {
        const char* what;
        bool withToken;
        std::string method;
        std::string target;
        std::string body;
        HttpHeaders headers;
        int status;
    } cases[] = {
        {"no token", false, "POST", "/ZURUV/GetStateCode", "{}", {}, 401},
        {"a wrong token", false, "POST", "/ZURUV/GetStateCode", "{}", {{"Authorization", "Bearer wrong"}}, 401},
        {"another scheme", false, "POST", "/ZURUV/GetStateCode", "{}", {{"Authorization", "Basic " + token()}}, 401},
        {"no token for control", false, "POST", "/control/130", "", {}, 401},
        {"an unknown method", true, "POST", "/ZURUV/NoSuchMethod", "{}", {}, 404},
        {"a method in another case", true, "POST", "/ZURUV/getstatecode", "{}", {}, 404},
        {"an unknown path", true, "POST", "/other", "{}", {}, 404},
        {"GET of a method", true, "GET", "/ZURUV/GetStateCode", "", {}, 405},
        {"GET of a control code", true, "GET", "/control/130", "", {}, 405},
        {"POST of the figures", false, "POST", "/metrics", "", {}, 405},
        {"a body that is not JSON", true, "POST", "/ZURUV/GetStateCode", "{\"UserID\":", {}, 400},
        {"a body that is not an object", true, "POST", "/ZURUV/GetStateCode", "[\"alice\"]", {}, 400},
        {"a text as a number", true, "POST", "/ZURUV/GetStateCode", R"({"UserID": 7})", {}, 400},
        {"a number as a text", true, "POST", "/ZURUV/SetGroupMember", R"({"state": "yes"})", {}, 400},
        {"a text without Shift_JIS", true, "POST", "/ZURUV/GetStateCode", R"({"UserID": "caf\u00e9"})", {}, 400},
        {"an unknown control code", true, "POST", "/control/64", "", {}, 400},
        {"a control code out of range", true, "POST", "/control/256", "", {}, 400},
        {"a control code not a number", true, "POST", "/control/stop", "", {}, 400},
    };
    // Both clients are made once and reused for every row.
    HttpClient withToken = client();
    HttpClient without = anonymousClient();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpAnswer answer = (c.withToken ? withToken : without).request(c.method, c.target, c.body, c.headers);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        // Every error, whatever its status, is a JSON object with an "error" text.
        EXPECT_EQ(answer.contentType, "application/json");
        EXPECT_TRUE(answer.json().is_object() && answer.json()["error"].is_string()) << answer.body;
        // A 405 also names the methods the target takes in its Allow header.
        if (c.status == 405) {
            EXPECT_FALSE(answer.allow.empty());
        }
    }
}

// The body limit is 64 KiB. A padding of 60 KiB plus the other fields stays below it. A padding of
// 64 KiB already reaches it once the JSON around it is added, so that request gets 413, and the
// answer ends the connection instead of keeping it.
TEST_F(StartedAutomationTest, ABodyOverSixtyFourKibibytesIsRefusedWithoutReadingIt) {
    HttpClient http = client();
    const json fits = {{"UserID", "alice"}, {"padding", std::string(60 * 1024, 'x')}};
    EXPECT_EQ(http.call("GetStateCode", fits).status, 200);
    const json tooLarge = {{"UserID", "alice"}, {"padding", std::string(64 * 1024, 'x')}};
    const HttpAnswer answer = http.call("GetStateCode", tooLarge);
    EXPECT_EQ(answer.status, 413) << answer.body;
    EXPECT_FALSE(answer.keepAlive);
}

// A client that reads slowly sends three requests at once, the last asking to end the
// connection: the answers (more than the sockets take at once) all arrive whole.
TEST_F(StartedAutomationTest, AnswersBeforeTheConnectionEndsArriveWhole) {
    HttpClient http = client();
    // The key of the web chat login names the relay session whose queued output each SendCommand
    // below collects.
    const json key = http.result("LoginWebChat", {{"UserID", "alice"}, {"Passwd", "alice"}, {"UserIP", "::1"}});
    // Six notices of 20000 bytes come to 120000 bytes, many times the receive buffer set below.
    const std::string notice(20000, 'n');
    constexpr int kRequests = 3;
    constexpr int kNotices = 2 * kRequests;  // two to an answer
    for (int i = 0; i < kNotices; ++i)
        http.result("SendBCM", {{"level", "0"}, {"UserID", "alice"}, {"title", "t"}, {"msg", notice}});

    // A raw socket is used instead of HttpClient, so its receive buffer can be shrunk before
    // connecting and all requests can go out in one write.
    const int socketFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With SO_RCVBUF at 2048 bytes, the server has to write the answers in many pieces while the
    // client is not reading yet.
    const int smallBuffer = 2048;
    ::setsockopt(socketFd, SOL_SOCKET, SO_RCVBUF, &smallBuffer, sizeof smallBuffer);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(automationPort()));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(socketFd, reinterpret_cast<const sockaddr*>(&server), sizeof server), 0);
    const std::string body = json{{"key", key}, {"cmd", ""}, {"ip", "::1"}}.dump();
    // Builds one raw HTTP/1.1 SendCommand request with an empty command and the given Connection
    // header.
    auto request = [&](const char* connection) {
        return "POST /ZURUV/SendCommand HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token() +
               "\r\nConnection: " + connection + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    std::string requests;
    // With kRequests at 3, two keep-alive requests come first and the close request last, all in a
    // single send.
    for (int i = 1; i < kRequests; ++i) requests += request("keep-alive");
    requests += request("close");
    ASSERT_EQ(::send(socketFd, requests.data(), requests.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(requests.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server is done before the client reads

    std::string received;
    char chunk[1024];
    pollfd ready{socketFd, POLLIN, 0};
    // Reads until the server closes (recv gives 0), an error occurs, or 10 s pass with nothing to
    // read.
    while (::poll(&ready, 1, 10'000) == 1) {
        const ssize_t length = ::recv(socketFd, chunk, sizeof chunk, 0);
        if (length <= 0) break;
        received.append(chunk, static_cast<std::size_t>(length));
    }
    ::close(socketFd);
    std::size_t notices = 0;
    // Each notice shows once as "#sysmsg ". Finding six means no answer was cut short when the
    // server ended the connection after the third request.
    for (std::size_t at = received.find("#sysmsg "); at != std::string::npos; at = received.find("#sysmsg ", at + 1))
        ++notices;
    EXPECT_EQ(notices, static_cast<std::size_t>(kNotices)) << received.size() << " bytes received";
    // The last answer's JSON text ends with an escaped CR LF, the closing quote and the brace, so
    // its final bytes arrived too.
    EXPECT_TRUE(received.ends_with("\\r\\n\"}")) << received.substr(received.size() - std::min<std::size_t>(received.size(), 40));
}

// Three calls run on one kept connection, then three identical requests go out in one write, and
// one 200 answer must come back for each, in order.
TEST_F(StartedAutomationTest, RequestsFollowOneAnotherOnAKeptConnectionAndPipelined) {
    HttpClient http = client();
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(http.result("IsRegistration", {{"UserID", "alice"}}).is_number(), true);
    // Content-Length 19 counts {"UserID":"alice"} (18 bytes) plus the trailing line feed, so each
    // body ends exactly where the next request begins.
    const std::string one = "POST /ZURUV/IsRegistration HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token() +
                            "\r\nContent-Length: 19\r\n\r\n{\"UserID\":\"alice\"}\n";
    ASSERT_TRUE(http.sendRaw(one + one + one));
    for (int answer = 0; answer < 3; ++answer) EXPECT_EQ(http.readAnswer().status, 200) << answer;
}

// The figures are read without a token, in the Prometheus text format. Requests are counted per
// method, and requests refused before they count are counted by status instead.
TEST_F(StartedAutomationTest, TheFiguresNeedNoTokenAndCountRequestsByMethod) {
    HttpClient http = client();
    http.call("GetStateCode", {{"UserID", "alice"}});
    http.call("GetStateCode", {{"UserID", "bob"}});
    http.call("IsRegistration", {{"UserID", "bob"}});
    anonymousClient().call("IsRegistration");  // refused before it counts

    const HttpAnswer figures = anonymousClient().request("GET", "/metrics");
    EXPECT_EQ(figures.status, 200);
    EXPECT_EQ(figures.contentType, "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_NE(figures.body.find("nalotalk_automation_requests_total{method=\"GetStateCode\"} 2\n"), std::string::npos)
        << figures.body;
    EXPECT_NE(figures.body.find("nalotalk_automation_requests_total{method=\"IsRegistration\"} 1\n"), std::string::npos);
    // SendBCM is never called here, yet it is listed with 0.
    EXPECT_NE(figures.body.find("nalotalk_automation_requests_total{method=\"SendBCM\"} 0\n"), std::string::npos);
    // The anonymous call's 401 is the one error counted.
    EXPECT_NE(figures.body.find("nalotalk_automation_errors_total{status=\"401\"} 1\n"), std::string::npos);
}

// Codes 2 to 5 answer result 0, and 128 to 255 answer result 1, each with status 200. [Monitor]
// Logon is emptied first, so the later wait succeeds only once the server has written 1 there.
TEST_F(StartedAutomationTest, ControlCodesReachTheServerPauseAndContinueAreIgnored) {
    workSpace.setSetting("Monitor", "Logon", "");
    LineClient alice = loggedIn("alice");
    HttpClient http = client();
    struct Case {
        const char* code;
        int result;
    } cases[] = {{"2", 0}, {"3", 0}, {"4", 0}, {"5", 0}, {"128", 1}, {"130", 1}, {"255", 1}};
    for (const auto& [code, result] : cases) {
        const HttpAnswer answer = http.request("POST", std::string("/control/") + code);
        EXPECT_EQ(answer.status, 200) << code << ": " << answer.body;
        EXPECT_EQ(answer.json(), json({{"result", result}})) << code;
    }
    // Needs the kernel's monitor figures (code 130).
    EXPECT_TRUE(waitUntil([&] { return workSpace.setting("Monitor", "Logon") == "1"; }))
        << workSpace.setting("Monitor", "Logon").value_or("(missing)");
    EXPECT_EQ(http.result("IsRegistration", {{"UserID", "alice"}}).is_number(), true);  // still serving
}

// Code 1 is answered before the service ends. stop(0) then only waits, and the exit must be clean.
TEST_F(StartedAutomationTest, ControlCodeOneStopsTheServiceAsTheTerminationSignalDoes) {
    const HttpAnswer answer = client().request("POST", "/control/1");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json(), json({{"result", 1}}));
    const ExitStatus status = server.stop(0);  // no signal: the wait alone
    EXPECT_TRUE(status.clean()) << status.describe() << "\n" << server.output();
}

// While one server holds the automation port, a second one with its own work space is set to the
// same port. It has to exit by itself with a non-zero status and name automation in its output.
TEST_F(AutomationTest, APortThatCannotBeBoundEndsTheServerWithAnError) {
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    WorkSpace otherSpace;
    for (const auto& [section, key, value] :
         {std::tuple{"SeverInfo", "AdminServerName", std::string("127.0.0.1")},
          std::tuple{"SeverInfo", "AdminPortNumber", std::string("0")},
          std::tuple{"Automation", "Port", std::to_string(automationPort())}})
        otherSpace.setSetting(section, key, value);
    ServerProcess other(otherSpace);
    const ExitStatus status = other.runToExit({"--workspace", otherSpace.root()});
    EXPECT_EQ(status.kind, ExitStatus::Kind::Exited) << status.describe();
    EXPECT_NE(status.value, 0);
    EXPECT_NE(other.output().find("automation"), std::string::npos) << other.output();
}

// 256 connections are held open, and each must be connected; the one after them is closed by the
// server.
TEST_F(StartedAutomationTest, TheConnectionPastTheLimitIsClosedAtOnce) {
    std::vector<HttpClient> open;
    for (int i = 0; i < 256; ++i) {
        open.push_back(client());
        ASSERT_TRUE(open.back().connected()) << i;
    }
    // The last of them is served, so all were accepted before the next one comes.
    EXPECT_EQ(open.back().call("IsRegistration", {{"UserID", "alice"}}).status, 200);
    HttpClient refused = client();
    // The extra connection is closed within 10 s without being served.
    EXPECT_TRUE(refused.closedByServer(std::chrono::seconds(10)));

    open.front() = anonymousClient();  // one goes, and the freed place is taken again
    // A fresh client is tried again and again, for up to 10 s, until one is served.
    EXPECT_TRUE(waitUntil([&] {
        HttpClient again = client();
        return again.call("IsRegistration", {{"UserID", "alice"}}).status == 200;
    }, std::chrono::seconds(10)));
}

// RequestSeconds is 1: a connection that sends nothing and one that sends too slowly are both
// closed, while one that asks in time is served.
TEST_F(AutomationTest, IdleAndSlowConnectionsAreClosedWhenTheirTimeForARequestIsUp) {
    workSpace.setSetting("Automation", "RequestSeconds", 1);
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    HttpClient idle = client();
    EXPECT_TRUE(idle.closedByServer(std::chrono::seconds(20)));

    // A request that trickles in never completes: the byte-by-byte sender is cut off.
    HttpClient slow = client();
    // This is a header block of over 400 bytes. Sent one byte per wait of up to 50 ms, it would
    // take more than 20 s, far past the 1 s allowed.
    const std::string request = "POST /ZURUV/IsRegistration HTTP/1.1\r\nHost: x\r\nX-Padding: " +
                                std::string(400, 'p') + "\r\n\r\n";
    bool cut = false;
    for (std::size_t i = 0; i < request.size() && !cut; ++i) {
        // The loop stops as soon as a send fails or the server has closed. cut stays false only if
        // the whole request went through.
        cut = !slow.sendRaw(request.substr(i, 1)) || slow.closedByServer(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(cut);

    HttpClient answered = client();  // one that asks in time is served and kept
    EXPECT_EQ(answered.call("IsRegistration", {{"UserID", "alice"}}).status, 200);
}

// The expected line shows the escaping. CR LF becomes one escaped n, the tab an escaped t and the
// backslash a doubled backslash. The 0x5C that is the second byte of 表 is not doubled, and the
// title follows the message.
TEST_F(StartedAutomationTest, TheBroadcastMessageIsEscapedForTheChatLine) {
    LineClient alice = loggedIn("alice");
    // A line feed, a carriage return, a tab, a backslash and 表 (0x95 0x5C).
    const json arguments = {{"level", 1}, {"UserID", "alice"}, {"title", "Notice"}, {"msg", "a\r\nb\tc\\d\u8868"}};
    EXPECT_EQ(client().result("SendBCM", arguments), json("1"));  // needs the kernel's code 131
    EXPECT_EQ(alice.readLine(), "#sysmsg 0,1,0,0,0,,,\"a\\nb\\tc\\\\d\x95\x5C\",\"Notice\"\r\n");
}

} // namespace
} // namespace nalo::systest
