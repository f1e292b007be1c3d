// NALOMonitorServ with a monitoring library that records its calls: when the host calls
// each entry point, what the control codes do, and a start without a usable library.
#include "monitor_process.h"
#include "wait.h"
#include "work_space.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>

namespace nalo::systest {
namespace {

namespace fs = std::filesystem;

using Calls = std::vector<std::string>;

// A raw client of the control socket, for what --control never sends.
class SocketClient {
public:
    // The path is cut to one byte short of sun_path, and the zeroed address supplies the
    // terminator. If socket() failed, fd_ is -1, connect fails, and connected() reports false.
    explicit SocketClient(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        // The receive timeout keeps readAll from hanging when the host keeps a connection open:
        // after 10 s, recv returns -1 and the read loop ends.
        const timeval limit{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    // Closing the socket ends the stream for the host. This is also how a client that sends a
    // request and leaves without reading drops its connection.
    ~SocketClient() { ::close(fd_); }
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL makes a send on a connection the host has already closed fail with an error,
    // instead of raising SIGPIPE in the test process.
    void send(const std::string& bytes) { (void)!::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Everything until the host closes the connection.
    std::string readAll() {
        std::string text;
        char buffer[256];
        // The loop stops on 0 (the host closed) and on -1 (an error or the 10 s timeout). Either
        // way the text gathered so far is returned, so a timeout looks the same as an early close.
        for (ssize_t got; (got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

private:
    int fd_;
    bool connected_ = false;
};

// A copy of the host in a program tree of its own (bin/ and lib/, the libraries of the
// build linked into lib/ but for the monitoring library), so that each test decides which
// monitoring library the host finds and where.
class MonitorHostTest : public ::testing::Test {
protected:
    // The host is copied, not linked, so "beside the program" means tree/bin. Every library of the
    // build except the monitoring one is linked into tree/lib, so a test that places no monitoring
    // library leaves the host none to load.
    MonitorHostTest() {
        fs::create_directories(workSpace.path("tree/bin"));
        fs::create_directories(workSpace.path("tree/lib"));
        fs::create_directories(workSpace.path("units"));
        fs::copy_file(NALO_MONITOR_PATH, program());
        for (const auto& entry : fs::directory_iterator(fs::path(NALO_MONITOR_LIBRARY_PATH).parent_path())) {
            const std::string name = entry.path().filename().string();
            // The test is for ".so" anywhere in the name, so versioned files such as libx.so.2 are
            // linked too.
            if (name.find(".so") != std::string::npos && name != "libNALOMonitor.so")
                fs::create_symlink(entry.path(), workSpace.path("tree/lib/" + name));
        }
    }

    std::string program() const { return workSpace.path("tree/bin/NALOMonitorServ"); }

    // Places `library` as libNALOMonitor.so in tree/<folder>.
    void placeLibrary(const char* library, const std::string& folder) {
        // copy_file with default options throws when the target already exists. A second placement
        // into the same folder therefore needs fs::remove first, as the later tests do.
        fs::copy_file(library, workSpace.path("tree/" + folder + "/libNALOMonitor.so"));
    }

    // Every run of the host gets the same NALO_MONITOR_RECORD, so all runs in a test append their
    // calls to one calls.txt.
    ProgramRun hostRun(std::vector<std::string> arguments) const {
        return {program(), std::move(arguments), {{"NALO_MONITOR_RECORD", workSpace.path("calls.txt")}},
                workSpace.path("host-output.txt")};
    }

    // The wait for calls is for exactly {"start"}. Lines left by an earlier run keep it false
    // until the bound, which is why tests remove calls.txt before starting the host again. Both
    // checks are EXPECTs, so the host is returned even when they fail.
    std::unique_ptr<RunningProgram> startHost() {
        auto host = std::make_unique<RunningProgram>(hostRun({"--workspace", workSpace.root()}));
        EXPECT_TRUE(host->waitForOutput("Service started")) << host->output();
        EXPECT_TRUE(waitForCalls({"start"})) << "calls: " << testing::PrintToString(calls());
        return host;
    }

    // runProgram truncates control-output.txt first, so each result holds only this one
    // invocation's answer.
    ProgramResult control(int code) const {
        return runProgram({program(), {"--workspace", workSpace.root(), "--control", std::to_string(code)}, {},
                           workSpace.path("control-output.txt")});
    }

    Calls calls() const { return fileLines(workSpace.path("calls.txt")); }
    // The wait succeeds only on exact equality: a missing call, an extra one or a repeated one
    // keeps it false until waitUntil gives up.
    bool waitForCalls(const Calls& expected) const {
        return waitUntil([&] { return calls() == expected; });
    }

    static std::size_t occurrences(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        // The next search starts one past the last match, so overlapping matches count: "aa"
        // occurs twice in "aaa".
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    WorkSpace workSpace;
};

TEST_F(MonitorHostTest, StartsTheLibraryOnceRunningAndStopsItAfterTheLoop) {
    placeLibrary(NALO_MONITOR_RECORDING_LIBRARY, "bin");
    const auto host = startHost();

    // Code 1 makes the host end by itself, so stop(0) only waits for that end and sends no signal.
    const ProgramResult stop = control(1);
    EXPECT_EQ(stop.exitCode, 0) << stop.output;
    EXPECT_EQ(stop.output, "stopping\n");
    EXPECT_EQ(host->stop(0), 0) << host->output();

    EXPECT_EQ(calls(), (Calls{"start", "stop"}));
    const std::string output = host->output();
    const std::size_t started = output.find("NALOTalk Monitor: Service started\n");
    const std::size_t stopped = output.find("NALOTalk Monitor: Service stopped\n");
    ASSERT_NE(started, std::string::npos) << output;
    ASSERT_NE(stopped, std::string::npos) << output;
    EXPECT_LT(started, stopped) << output;
    // The host removes the socket file when it stops normally. Compare
    // ASocketLeftByAKilledInstanceIsReplaced, where a SIGKILL leaves it behind.
    EXPECT_FALSE(fs::exists(workSpace.path("run/NALOMonitorServ.sock"))) << "the control socket outlived the host";
}

TEST_F(MonitorHostTest, TerminationSignalStopsTheLibrary) {
    placeLibrary(NALO_MONITOR_RECORDING_LIBRARY, "bin");
    const auto host = startHost();
    EXPECT_EQ(host->stop(SIGTERM), 0) << host->output();
    EXPECT_EQ(calls(), (Calls{"start", "stop"}));
    EXPECT_NE(host->output().find("Service stopped"), std::string::npos) << host->output();
}

struct ControlCase {
    int code;
    const char* call;  // the entry point it reaches; empty: none
    const char* answer;
    int exitCode;
    bool badRequest;   // the host logs "Bad service request"
    // SCOPED_TRACE and failure messages show only the code. This matters because code 128 appears
    // twice in the table.
    friend void PrintTo(const ControlCase& c, std::ostream* os) { *os << "code " << c.code; }
};

// One running host takes the codes in turn: each reaches only what it should, and the
// host keeps running.
TEST_F(MonitorHostTest, ControlCodesReachTheLibraryWhileItRuns) {
    // Code 1 is left out because it would stop the host. Codes 128 and 129 reach the library, 2 to
    // 5 are answered as ignored, and 0, 6, 127, 130 and 255 are bad requests. The final 128 shows
    // that bad requests leave the host able to pass codes on.
    const ControlCase cases[] = {
        {128, "control128", "passed to the monitoring library", 0, false},
        {129, "control129", "passed to the monitoring library", 0, false},
        {130, "", "Bad service request", 1, true},
        {2, "", "ignored", 0, false},
        {3, "", "ignored", 0, false},
        {4, "", "ignored", 0, false},
        {5, "", "ignored", 0, false},
        {0, "", "Bad service request", 1, true},
        {6, "", "Bad service request", 1, true},
        {127, "", "Bad service request", 1, true},
        {255, "", "Bad service request", 1, true},
        {128, "control128", "passed to the monitoring library", 0, false},
    };
    placeLibrary(NALO_MONITOR_RECORDING_LIBRARY, "bin");
    const auto host = startHost();
    Calls expected = {"start"};
    std::size_t badRequests = 0;
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        const ProgramResult result = control(c.code);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_EQ(result.output, std::string(c.answer) + "\n");
        // The answer comes once the entry point has returned: its call is recorded by now.
        if (*c.call) expected.push_back(c.call);
        EXPECT_EQ(calls(), expected);
        // badRequests is a running total, so after each case the host's output must hold exactly
        // that many "Bad service request" lines, no more. The check waits, because the log line
        // may appear after the answer.
        if (c.badRequest) ++badRequests;
        const std::string badRequest = "NALOTalk Monitor: Bad service request\n";
        EXPECT_TRUE(waitUntil([&] { return occurrences(host->output(), badRequest) == badRequests; }))
            << host->output();
        EXPECT_TRUE(host->running());
    }
    EXPECT_EQ(host->stop(SIGTERM), 0) << host->output();
    expected.push_back("stop");
    EXPECT_EQ(calls(), expected);
}

struct MissingCase {
    const char* name;
    const char* library;  // placed beside the program; nullptr: none anywhere
    const char* errorHolds;
    friend void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }
};

// Each case removes any library beside the program, and fs::remove does not throw when there is
// none. The host is then run as a short program. An empty calls.txt shows that the host never
// called NaloMonitorStart, not even for the library that lacks only NaloMonitorControl129.
TEST_F(MonitorHostTest, WithoutAUsableLibraryTheHostDoesNotStart) {
    const MissingCase cases[] = {
        {"no library", nullptr, "cannot load the monitoring library libNALOMonitor.so"},
        {"an entry point missing", NALO_MONITOR_INCOMPLETE_LIBRARY, "has no entry point NaloMonitorControl129"},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(workSpace.path("tree/bin/libNALOMonitor.so"));
        if (c.library) placeLibrary(c.library, "bin");
        const ProgramResult result = runProgram(hostRun({"--workspace", workSpace.root()}));
        EXPECT_NE(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find(c.errorHolds), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("Service started"), std::string::npos) << result.output;
        EXPECT_EQ(calls(), Calls{});
    }
}

TEST_F(MonitorHostTest, TheLibraryBesideTheProgramComesBeforeTheLibraryPath) {
    // Beside the program a complete library, on the library path one the host refuses.
    placeLibrary(NALO_MONITOR_RECORDING_LIBRARY, "bin");
    placeLibrary(NALO_MONITOR_INCOMPLETE_LIBRARY, "lib");
    // The temporary unique_ptr lives until the end of this statement, so the host is stopped
    // before the library files are removed below.
    EXPECT_EQ(startHost()->stop(SIGTERM), 0);

    // Only on the library path: found there.
    fs::remove(workSpace.path("tree/bin/libNALOMonitor.so"));
    fs::remove(workSpace.path("tree/lib/libNALOMonitor.so"));
    // calls.txt is cleared so that startHost's wait for exactly {"start"} holds for the second
    // run, and the final check sees only that run's calls.
    fs::remove(workSpace.path("calls.txt"));
    placeLibrary(NALO_MONITOR_RECORDING_LIBRARY, "lib");
    EXPECT_EQ(startHost()->stop(SIGTERM), 0);
    // If the host had not also searched tree/lib, it would have had no library to load and would
    // not have started.
    EXPECT_EQ(calls(), (Calls{"start", "stop"}));
}

TEST_F(MonitorHostTest, TheControlSocketIsTheOwnersAndServesOneInstance) {
    placeLibrary(NALO_MONITOR_RECORDING_LIBRARY, "bin");
    const auto host = startHost();
    struct stat status {};
    // lstat does not follow a symlink, so the check is on the socket file itself. Masking with
    // 0777 keeps only the permission bits: owner read and write, nothing for anyone else.
    ASSERT_EQ(::lstat(workSpace.path("run/NALOMonitorServ.sock").c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const ProgramResult second = runProgram(hostRun({"--workspace", workSpace.root()}));
    EXPECT_NE(second.exitCode, 0) << second.output;
    EXPECT_NE(second.output.find("already runs on this work space"), std::string::npos) << second.output;
    // The second instance recorded no call, so it refused before it called NaloMonitorStart.
    EXPECT_EQ(calls(), Calls{"start"});
    EXPECT_TRUE(host->running());
    EXPECT_EQ(control(128).exitCode, 0) << "the first instance lost its socket";
}

TEST_F(MonitorHostTest, ASocketLeftByAKilledInstanceIsReplaced) {
    placeLibrary(NALO_MONITOR_RECORDING_LIBRARY, "bin");
    // SIGKILL leaves the socket file behind (checked on the next line). The next start must
    // replace that file instead of taking it for a running instance.
    startHost()->stop(SIGKILL);
    ASSERT_TRUE(fs::exists(workSpace.path("run/NALOMonitorServ.sock")));
    fs::remove(workSpace.path("calls.txt"));

    const auto host = startHost();
    EXPECT_EQ(control(128).exitCode, 0);
    EXPECT_EQ(calls(), (Calls{"start", "control128"}));
}

// Only a short decimal line is a code; anything else is refused or dropped, and a client
// that sends nothing holds up nobody.
TEST_F(MonitorHostTest, TheControlSocketTakesOnlyAShortDecimalLine) {
    placeLibrary(NALO_MONITOR_RECORDING_LIBRARY, "bin");
    const auto host = startHost();
    const std::string socket = workSpace.path("run/NALOMonitorServ.sock");
    // This client stays connected and sends nothing for the whole test. The requests below, and
    // the final control(129), must all be served anyway.
    SocketClient silent(socket);
    ASSERT_TRUE(silent.connected());

    const struct {
        std::string request;
        bool waitForAnswer;  // false: the client leaves without reading
        std::string answer;
    } cases[] = {
        {"128\r\n", true, "passed to the monitoring library\n"},
        {"hello\n", true, "Bad service request\n"},
        {"129 \n", true, "Bad service request\n"},
        {"1x\n", true, "Bad service request\n"},
        {std::string(100, '1') + "\n", true, ""},  // too long: closed unanswered
        {"129", false, ""},                          // no line end: never a code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Each case uses a fresh connection, closed when the iteration ends. For "129" that close
        // comes without a line end, and the check that follows shows it never became a code.
        SocketClient client(socket);
        ASSERT_TRUE(client.connected());
        client.send(c.request);
        if (c.waitForAnswer) {
            EXPECT_EQ(client.readAll(), c.answer);
        }
    }
    // Of all the requests above, only "128\r\n" reached the library. A CR before the LF is
    // accepted, while a trailing space or a non-digit makes the line a bad request.
    EXPECT_EQ(calls(), (Calls{"start", "control128"}));
    EXPECT_EQ(control(129).exitCode, 0) << "a silent client held up the next one";
    EXPECT_EQ(calls(), (Calls{"start", "control128", "control129"}));
    EXPECT_TRUE(host->running());
}

TEST_F(MonitorHostTest, ControlWithoutARunningMonitorSaysSo) {
    // No host runs on this work space, so the control client finds nothing to connect to and exits
    // with 1.
    const ProgramResult result = control(128);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("is it running?"), std::string::npos) << result.output;
}

TEST_F(MonitorHostTest, ServiceTokensWriteAndRemoveTheMonitorsOwnUnit) {
    const ProgramResult written = runProgram(hostRun({"-Service", "--unit-dir", workSpace.path("units"), "--workspace",
                                                      workSpace.root()}));
    ASSERT_EQ(written.exitCode, 0) << written.output;
    // value_or("<missing>") turns a missing unit file into text, so the finds below fail and print
    // it.
    const std::string unit = workSpace.readFile("units/nalotalk-monitor.service").value_or("<missing>");
    EXPECT_NE(unit.find("\nDescription=NALO Talk monitor\n"), std::string::npos) << unit;
    // ExecStart names the copy in tree/bin and this work space. The unit is written as
    // nalotalk-monitor.service, not nalotalk.service.
    EXPECT_NE(unit.find("\nExecStart=" + program() + " --workspace " + workSpace.root() + "\n"), std::string::npos)
        << unit;
    EXPECT_FALSE(workSpace.exists("units/nalotalk.service"));

    const ProgramResult removed = runProgram(hostRun({"/UNREGSERVER", "--unit-dir", workSpace.path("units")}));
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_FALSE(workSpace.exists("units/nalotalk-monitor.service"));
}

TEST_F(MonitorHostTest, OffersNoAutomationCalls) {
    const ProgramResult result = runProgram(hostRun({"--call", "GetStateCode", "UserID=alice"}));
    // Exit code 2 goes with an unknown option, and the usage text must not list --call.
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_NE(result.output.find("unknown option '--call'"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("--call METHOD"), std::string::npos) << "the usage offers --call";
}

} // namespace
} // namespace nalo::systest
