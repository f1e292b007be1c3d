#include "server_test.h"

#include "wait.h"

#include <Platform/shift_jis.h>

#include <algorithm>

namespace nalo::systest {

std::string greetingLine(bool multiServer) {
    return std::string("+OK Welcome to NALO Revuduruderevo, NALO Talk") +
           (multiServer ? " Multi Server. " : " Single Server. ") + "Version " + std::string(kVersion) + "\r\n";
}

std::string unknownCommandReply(std::string_view line) {
    return "-ERR 9999,Unknown command.: \"" + std::string(line) + "\".\r\n";
}

std::string sjis(std::string_view utf8) { return nalo::platform::sjis::fromUtf8(utf8); }

ServerTest::ServerTest() {
    workSpace.setSetting("SeverInfo", "AdminServerName", "127.0.0.1");
    workSpace.setSetting("SeverInfo", "AdminPortNumber", 0);
    workSpace.setSetting("SeverInfo", "Codeset", 4);
}

void ServerTest::TearDown() {
    if (server.running()) stopServer();
}

void ServerTest::startServer() {
    const std::string failure = server.start();
    ASSERT_EQ(failure, "");
}

void ServerTest::startServer(const std::vector<std::string>& arguments) {
    const std::string failure = server.start(arguments);
    ASSERT_EQ(failure, "");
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
    EXPECT_EQ(client.readLine(), greetingLine());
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

} // namespace nalo::systest
