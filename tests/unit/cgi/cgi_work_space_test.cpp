// The folders of a web program and its event-log line.
#include "Cgi/cgi_work_space.h"

#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace nalo::cgi {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened reads as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Clears NALO_WORKSPACE before and after each test, so the work space is derived from the program
// path unless a test sets the variable itself.
class WebFoldersTest : public ::testing::Test {
protected:
    WebFoldersTest() { ::unsetenv("NALO_WORKSPACE"); }
    ~WebFoldersTest() override { ::unsetenv("NALO_WORKSPACE"); }
};

TEST_F(WebFoldersTest, TheWorkSpaceLiesAboveTheProgramFolder) {
    const std::string cwd = std::filesystem::current_path().string();
    const struct {
        const char* argument0;
        int levelsUp;
        std::string program;
        std::string workSpace;
    } cases[] = {
        {"/srv/ws/Web/admin/party/party.cgi", 3, "/srv/ws/Web/admin/party/", "/srv/ws/"},
        {"/srv/ws/Web/admin/./group//group.cgi", 3, "/srv/ws/Web/admin/group/", "/srv/ws/"},
        {"/srv/ws/Web/admin/admin.cgi", 2, "/srv/ws/Web/admin/", "/srv/ws/"},
        {"admin/party/party.cgi", 3, cwd + "/admin/party/", std::filesystem::path(cwd).parent_path().string() + "/"},
    };
    // The program folder is argv[0]'s folder, with "." and doubled '/' collapsed. The work space
    // lies levelsUp folders above it: /srv/ws/Web/admin/party/ up 3 gives /srv/ws/, and
    // /srv/ws/Web/admin/ up 2 gives the same. A relative argument is taken from the current
    // directory, so admin/party/ up 3 lands on the parent of cwd.
    for (const auto& c : cases) {
        const WebFolders folders = webFolders(c.argument0, c.levelsUp);
        EXPECT_EQ(folders.program, c.program) << c.argument0;
        EXPECT_EQ(folders.profile, c.workSpace + "Profile/") << c.argument0;
        EXPECT_EQ(folders.log, c.workSpace + "Log/") << c.argument0;
    }
}

TEST_F(WebFoldersTest, AProgramNamedWithoutAPathIsFoundThroughTheSystem) {
    // A bare program name or a null argument has no folder in it. The result must then equal the
    // folder of the running executable, as /proc/self/exe reports it.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(webFolders("cgi_tests").program, self);
    EXPECT_EQ(webFolders(nullptr).program, self);
}

TEST_F(WebFoldersTest, TheConfiguredWorkSpaceWins) {
    ::setenv("NALO_WORKSPACE", "/var/nalo/WorkSpace", 1);
    // A non-empty NALO_WORKSPACE replaces the derived work space for Profile/ and Log/, but the
    // program folder still comes from the path.
    const WebFolders folders = webFolders("/srv/ws/Web/admin/party/party.cgi");
    EXPECT_EQ(folders.program, "/srv/ws/Web/admin/party/");
    EXPECT_EQ(folders.profile, "/var/nalo/WorkSpace/Profile/");
    EXPECT_EQ(folders.log, "/var/nalo/WorkSpace/Log/");
    ::setenv("NALO_WORKSPACE", "", 1);
    // Set but empty counts as unset, so the work space is derived from the program path again.
    EXPECT_EQ(webFolders("/srv/ws/Web/admin/party/party.cgi").profile, "/srv/ws/Profile/");
}

class EventLineTest : public ::testing::Test {
protected:
    // Builds a private tree under /tmp with Profile/ and Log/ already present, but no month
    // folder, and fixes the clock. Teardown removes the whole tree by going two levels up from
    // Profile/, which is the root.
    EventLineTest() {
        char pattern[] = "/tmp/nalo-eventlog-XXXXXX";
        const std::string root = std::string(::mkdtemp(pattern)) + "/";
        folders_ = {root + "Web/admin/group/", root + "Profile/", root + "Log/"};
        std::filesystem::create_directories(folders_.profile);
        std::filesystem::create_directories(folders_.log);
        platform::clock::install(&clock_);
    }
    ~EventLineTest() override {
        platform::clock::install(nullptr);
        std::filesystem::remove_all(std::filesystem::path(folders_.profile).parent_path().parent_path());
    }

    // The path the code must use: Log/, then the year and month of the clock's local time, then
    // Event.log.
    std::string logFile() const {
        const std::tm local = platform::clock::localTime(clock_.now());
        char month[32];
        std::snprintf(month, sizeof month, "%04d/%02d/", local.tm_year + 1900, local.tm_mon + 1);
        return folders_.log + month + "Event.log";
    }
    // Every log line must start with the local date and time in this form, followed by one blank.
    std::string expectedPrefix() const {
        const std::tm local = platform::clock::localTime(clock_.now());
        char prefix[80];
        std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        return prefix;
    }

    // mutable lets the const helpers call now() on the clock.
    mutable platform::ManualClock clock_{0, 1'800'000'000};
    WebFolders folders_;
};

TEST_F(EventLineTest, AppendsWholeLinesToTheMonthsLog) {
    const std::string prefix = expectedPrefix();
    // The event id follows the time as six hex digits, so 0x10020 becomes "010020", and each line
    // ends with CR LF. The second call appends to the file rather than replacing it.
    writeEventLine(folders_, 0x10020, "\x83O\x83\x8b\x81[\x83v ID:support IP:192.0.2.1 HOST:");
    writeEventLine(folders_, 0x10022, "second");
    EXPECT_EQ(readFile(logFile()), prefix + "010020 \x83O\x83\x8b\x81[\x83v ID:support IP:192.0.2.1 HOST:\r\n" +
                                       prefix + "010022 second\r\n");
}

TEST_F(EventLineTest, ALineNeverRunsOnFromATornOne) {
    std::filesystem::create_directories(std::filesystem::path(logFile()).parent_path());
    // The file ends in an unterminated line. writeEventLine must close it with CR LF before adding
    // its own line, so two entries never share a line.
    std::ofstream(logFile(), std::ios::binary) << "2027/01/15 08:00:00 000000 cut sh";
    writeEventLine(folders_, 0x10031, "removed");
    EXPECT_EQ(readFile(logFile()), "2027/01/15 08:00:00 000000 cut sh\r\n" + expectedPrefix() + "010031 removed\r\n");
}

TEST_F(EventLineTest, TheServerSettingsCanSwitchItOff) {
    const struct {
        const char* settings;
        bool written;
    } cases[] = {
        {"[LogFile]\r\nEventLog=0\r\n", false},
        {"[logfile]\r\neventlog = 0\r\n", false},
        {"[LogFile]\r\nEventLog=1\r\n", true},
        {"[SeverInfo]\r\nEventLog=0\r\n", true},
    };
    // Each case starts from an empty Log/ and a fresh settings file. Only EventLog=0 in the
    // [LogFile] section stops the write: section and key match regardless of case, blanks around
    // '=' are ignored, and the same key in another section has no effect.
    for (const auto& c : cases) {
        std::filesystem::remove_all(folders_.log);
        std::filesystem::create_directories(folders_.log);
        std::ofstream(folders_.profile + "SeverInfo.ini", std::ios::binary | std::ios::trunc) << c.settings;
        writeEventLine(folders_, 0x10021, "x");
        EXPECT_EQ(std::filesystem::exists(logFile()), c.written) << c.settings;
    }
}

} // namespace
} // namespace nalo::cgi
