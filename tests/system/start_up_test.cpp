// Start-up as a client and an operator see it: the greeting, the status keys written
// for monitoring tools, and a clean stop by signal.
#include "server_test.h"

#include <algorithm>
#include <regex>

namespace nalo::systest {
namespace {

// One parameter set: the settings written before the start and the greeting kind expected. PrintTo
// makes gtest show the case by its name.
struct GreetingCase {
    const char* name;
    std::optional<int> serverCount;  // AdminServerCount; nullopt leaves it unset
    int codeSet;
    bool multiServer;
    friend void PrintTo(const GreetingCase& c, std::ostream* os) { *os << c.name; }
};

class GreetingTest : public ServerTest, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(GreetingTest, GreetsEachNewConnection) {
    const GreetingCase& c = GetParam();
    // The fixture's constructor never writes AdminServerCount, so a nullopt case leaves it absent,
    // and expectStarted treats an absent count as 1.
    if (c.serverCount) workSpace.setSetting("SeverInfo", "AdminServerCount", *c.serverCount);
    workSpace.setSetting("SeverInfo", "Codeset", c.codeSet);
    ASSERT_NO_FATAL_FAILURE(startServer());

    // Two connections check that every new connection is greeted, not only the first.
    for (int connection = 0; connection < 2; ++connection) {
        LineClient client = connect();
        EXPECT_EQ(client.readLine(), greetingLine(c.multiServer)) << "connection " << connection;
    }
}

// Only counts above 1 expect the multi-server greeting. The code set changes between 2, 4 and 5
// while the expected greeting stays the same. The lambda makes each case's name the suffix of its
// test name.
INSTANTIATE_TEST_SUITE_P(
    ServerCountAndCodeSet, GreetingTest,
    ::testing::Values(GreetingCase{"CountUnset", std::nullopt, 4, false},
                      GreetingCase{"CountOne", 1, 4, false},
                      GreetingCase{"CountTwo", 2, 4, true},
                      GreetingCase{"CountFive", 5, 4, true},
                      GreetingCase{"JisClient", 1, 2, false},
                      GreetingCase{"Utf8Client", 2, 5, true}),
    [](const auto& info) { return std::string(info.param.name); });

using MonitorTest = StartedServerTest;

TEST_F(MonitorTest, StartWritesTheStatusKeys) {
    EXPECT_EQ(workSpace.setting("Monitor", "Version"), std::string(kVersion));
    EXPECT_EQ(workSpace.setting("Monitor", "Ip"), "127.0.0.1");
    EXPECT_EQ(workSpace.setting("Monitor", "Port"), std::to_string(port()));
    // No client has connected yet, so both counters are expected at 0.
    EXPECT_EQ(workSpace.setting("Monitor", "Logon"), "0");
    EXPECT_EQ(workSpace.setting("Monitor", "Session"), "0");
    const std::string disk = workSpace.setting("Monitor", "Disk").value_or("<missing>");
    // Two decimals and a G or M unit, for example "12.34 G".
    EXPECT_TRUE(std::regex_match(disk, std::regex(R"(\d+\.\d\d [GM])"))) << "Disk=" << disk;
}

using SettingsFileTest = ServerTest;

TEST_F(SettingsFileTest, StatusWritesKeepTheRestOfTheFile) {
    // The appended comment, section and quoted Shift_JIS value must survive. The prefix comparison
    // below passes only when every original byte stays in place and the server's keys come after
    // them.
    const std::string settings = workSpace.readFile(WorkSpace::kSettingsFile).value_or("") +
                                 "; operator's note\r\n[Other]\r\nNote = " + sjis("お知らせ \"ソ\"") + "\r\n";
    workSpace.writeFile(WorkSpace::kSettingsFile, settings);
    ASSERT_NO_FATAL_FAILURE(startServer());

    const std::string after = workSpace.readFile(WorkSpace::kSettingsFile).value_or("");
    // startServer returns only after [Monitor] Port has appeared, so by now the server has written
    // the settings file.
    EXPECT_EQ(after.substr(0, settings.size()), settings);
    EXPECT_NE(after.find("[Monitor]"), std::string::npos);
}

class StopSignalTest : public StartedServerTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, StopsCleanlyAndClosesConnectionsAndListener) {
    LineClient client = connectGreeted();
    const int listeningPort = port();

    stopServer(GetParam());

    // A stop closes each open connection without a goodbye line, and a fresh connection to the
    // same port is refused.
    EXPECT_EQ(client.readUntilClosed(), "") << "a connection is closed without a goodbye line";
    LineClient late(listeningPort);
    EXPECT_FALSE(late.connected()) << "the listener is closed after the stop";
}

INSTANTIATE_TEST_SUITE_P(TermAndInterrupt, StopSignalTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

using CommandLineTest = ServerTest;

TEST_F(CommandLineTest, HelpPrintsTheUsageAndStartsNothing) {
    // runToExit waits for the process to end on its own. No Event.log under Log shows that --help
    // started no server.
    const ExitStatus status = server.runToExit({"--help"});
    EXPECT_TRUE(status.clean()) << status.describe();
    EXPECT_NE(server.output().find("--workspace"), std::string::npos) << server.output();
    EXPECT_EQ(workSpace.findFiles("Log", "Event.log"), std::vector<std::string>{});
}

TEST_F(CommandLineTest, UnknownOptionIsRefused) {
    const ExitStatus status = server.runToExit({"--workspace", workSpace.root(), "--no-such-option"});
    // Kind Exited with a nonzero value means the option was refused by exit code, not ended by a
    // signal.
    EXPECT_EQ(status.kind, ExitStatus::Kind::Exited) << status.describe();
    EXPECT_NE(status.value, 0);
    EXPECT_EQ(workSpace.findFiles("Log", "Event.log"), std::vector<std::string>{});
}

// The folder configuration file names the work space and may move its folders.
TEST_F(CommandLineTest, FolderConfigurationNamesTheWorkSpace) {
    std::string root = workSpace.root();
    std::string logFolder = root + "/OtherLog";
    std::replace(logFolder.begin(), logFolder.end(), '/', '\\');  // either separator is taken
    workSpace.writeFile("vesk.Ini", "[WorkSpace]\r\nBaseFolder=" + root + "\r\nLogFolder=" + logFolder + "\r\n");
    ASSERT_NO_FATAL_FAILURE(startServer({"--ini", workSpace.path("vesk.Ini")}));

    LineClient client = connectGreeted();
    // The logs must land in the month folder under OtherLog, the folder the configuration names,
    // and none under the default Log.
    const std::string month = WorkSpace::monthFolder(std::time(nullptr)).substr(3);  // without "Log"
    EXPECT_TRUE(workSpace.exists("OtherLog" + month + "/Event.log"));
    EXPECT_TRUE(workSpace.exists("OtherLog" + month + "/Login.log"));
    EXPECT_EQ(workSpace.findFiles("Log", "Event.log"), std::vector<std::string>{});
}

} // namespace
} // namespace nalo::systest
