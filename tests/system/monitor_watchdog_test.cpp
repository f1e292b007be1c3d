// The default monitoring library in NALOMonitorServ beside the real server: the lines it
// writes to the month's Monitor.log.
#include "monitor_process.h"
#include "server_test.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace nalo::systest {
namespace {

// A chat port that takes connections and never greets.
class SilentListener {
public:
    // Binding to port 0 on loopback, with sin_port zeroed by the initialiser, lets the kernel pick
    // a free port. getsockname then reads that port back.
    SilentListener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    // Accepted connections are closed first, then the listening socket; until then each peer keeps
    // waiting for a greeting.
    ~SilentListener() {
        for (const int fd : accepted_) ::close(fd);
        ::close(fd_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return port_; }

    // Waits for a connection and keeps it open; false when none comes.
    bool accept() {
        pollfd waiting{fd_, POLLIN, 0};
        // The wait is 10 s. A failed accept4 still stores its -1, and the method then returns
        // false.
        if (::poll(&waiting, 1, 10000) != 1) return false;
        accepted_.push_back(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
        return accepted_.back() >= 0;
    }

private:
    int fd_;
    int port_ = 0;
    std::vector<int> accepted_;
};

class MonitorWatchdogTest : public ServerTest {
protected:
    // The monitor is stopped before the server fixture is torn down, and it must exit with 0 on
    // SIGTERM. A test that reset `monitor` itself skips this step.
    void TearDown() override {
        if (monitor) {
            EXPECT_EQ(monitor->stop(SIGTERM), 0) << monitor->output();
        }
        ServerTest::TearDown();
    }

    void startMonitor() {
        monitor = std::make_unique<RunningProgram>(
            ProgramRun{NALO_MONITOR_PATH, {"--workspace", workSpace.root()}, {}, workSpace.path("monitor-output.txt")});
        ASSERT_TRUE(monitor->waitForOutput("Service started")) << monitor->output();
    }

    ProgramResult control(int code) const {
        return runProgram({NALO_MONITOR_PATH, {"--workspace", workSpace.root(), "--control", std::to_string(code)}, {},
                           workSpace.path("control-output.txt")});
    }

    std::vector<std::string> logLines() const {
        // The month folder is computed from the current time at every call, and a missing log
        // gives no lines.
        return fileLines(workSpace.path(WorkSpace::monthFolder(std::time(nullptr)) + "/Monitor.log"));
    }

    // Waits for a line of Monitor.log that holds every one of `parts`; the line, or empty.
    std::string waitForLine(const std::vector<std::string>& parts) const {
        std::string found;
        waitUntil(
            [&] {
                for (const std::string& line : logLines()) {
                    if (std::all_of(parts.begin(), parts.end(),
                                    [&](const std::string& part) { return line.find(part) != std::string::npos; })) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            std::chrono::seconds(20));
        return found;
    }

    std::string chatEndpoint() const { return "127.0.0.1:" + std::to_string(port()); }

    std::unique_ptr<RunningProgram> monitor;
};

TEST_F(MonitorWatchdogTest, ACheckRecordsTheGreetingAndFiguresAndAFailureWhileTheServerIsDown) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(startMonitor());

    std::string greeting = greetingLine();
    greeting.resize(greeting.size() - 2);  // without CR LF
    const std::string line = waitForLine({" OK chat " + chatEndpoint() + " \"" + greeting + "\"; figures "});
    ASSERT_FALSE(line.empty()) << "no check line in Monitor.log:\n" << testing::PrintToString(logLines());
    // No client has logged on to the server, so its figures show running=1 with logged_on=0 and
    // calls=0.
    EXPECT_NE(line.find(" running=1 logged_on=0 calls=0 sessions="), std::string::npos) << line;

    stopServer();
    // Code 128 is sent once the server is down, and the test then waits for a FAILED line that
    // names the refused connection.
    const ProgramResult checkNow = control(128);
    EXPECT_EQ(checkNow.exitCode, 0) << checkNow.output;
    const std::string failed = waitForLine({" FAILED chat " + chatEndpoint() + " cannot connect: ", "; figures "});
    EXPECT_FALSE(failed.empty()) << "no failed check in Monitor.log:\n" << testing::PrintToString(logLines());
}

TEST_F(MonitorWatchdogTest, APausedServersRefusalIsAFailedCheck) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(pauseServer());
    ASSERT_NO_FATAL_FAILURE(startMonitor());
    // A paused server still accepts the connection but refuses it with -ERR 201, and the figures
    // show running=0.
    const std::string line = waitForLine({" FAILED chat " + chatEndpoint() + " answered \"-ERR 201,"});
    EXPECT_FALSE(line.empty()) << "no failed check in Monitor.log:\n" << testing::PrintToString(logLines());
    EXPECT_NE(line.find("; figures "), std::string::npos) << line;
    EXPECT_NE(line.find(" running=0 "), std::string::npos) << line;
}

TEST_F(MonitorWatchdogTest, AStatusReportShowsTheFiguresAndTheServersMonitorSettings) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    ASSERT_NO_FATAL_FAILURE(startMonitor());
    ASSERT_FALSE(waitForLine({" OK chat "}).empty());

    const ProgramResult report = control(129);
    EXPECT_EQ(report.exitCode, 0) << report.output;
    // Every element is a std::string, so the braced list deduces one element type. Each part is
    // waited for on its own and may turn up on a different line.
    for (const std::string& part : {std::string(" REPORT figure nalotalk_running 1"),
                                    std::string(" REPORT settings [Monitor] as the server refreshed them:"),
                                    " REPORT   Port=" + std::to_string(port()), std::string(" REPORT   Disk="),
                                    std::string(" REPORT monitor running since ")}) {
        EXPECT_FALSE(waitForLine({part}).empty()) << "no '" << part << "' in Monitor.log:\n"
                                                  << testing::PrintToString(logLines());
    }
}

// While a check waits for a greeting that does not come, the host still answers control
// codes, and it stops; a check cut short by the stop is not logged as a failure.
TEST_F(MonitorWatchdogTest, AHangingCheckNeitherHoldsTheHostNorTheStop) {
    SilentListener silent;
    // The settings are written before the monitor starts, so its checks go to the listener that
    // never greets. No server is started in this test.
    workSpace.setSetting("Monitor", "Ip", "127.0.0.1");
    workSpace.setSetting("Monitor", "Port", silent.port());
    ASSERT_NO_FATAL_FAILURE(startMonitor());
    ASSERT_TRUE(silent.accept()) << "the first check did not connect";

    const ProgramResult answered = control(128);
    EXPECT_EQ(answered.exitCode, 0) << answered.output;
    EXPECT_EQ(answered.output, "passed to the monitoring library\n");

    const ProgramResult stopped = control(1);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
    EXPECT_EQ(monitor->stop(0), 0) << monitor->output();
    // The monitor has already ended, so reset keeps TearDown from stopping it again.
    monitor.reset();
    // Not one line is logged: the check left hanging by the stop yields neither an OK nor a FAILED
    // line.
    EXPECT_EQ(logLines(), std::vector<std::string>{}) << "the cut check was logged";
}

} // namespace
} // namespace nalo::systest
