#pragma once
#include "Monitor/Library/health_probe.h"
#include "Monitor/Library/monitor_lines.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The health watchdog: on a thread of its own it checks the chat server at start and then
// every period, and on request; each check appends one line to the month's Monitor.log.
// A status report writes several lines there. The requests only wake the thread, so the
// host's loop never waits for the network.
namespace nalo::monitor {

struct WatchdogFolders {
    std::string base;     // each ends in '/'
    std::string profile;  // holds SeverInfo.ini
    std::string log;      // holds YYYY/MM/Monitor.log
};

inline constexpr auto kCheckPeriod = std::chrono::seconds(30);

class Watchdog {
public:
    explicit Watchdog(WatchdogFolders folders);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void start();
    // Ends a check in progress at once and waits for the thread.
    void stop();
    void checkNow();
    void reportNow();

private:
    void run();
    bool stopRequested();
    CheckResult check();
    void writeReport();
    std::vector<std::string> reportLines(std::time_t when);
    void append(std::time_t when, const std::string& lines);
    std::string settingsFile() const;
    MonitorTargets targets() const;

    const WatchdogFolders folders_;
    HealthProbe probe_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool checkWanted_ = true;  // the first check runs at start
    bool reportWanted_ = false;

    // Kept by the watchdog's thread only.
    std::time_t startedAt_ = 0;
    unsigned long checks_ = 0;
    unsigned long failedChecks_ = 0;
    std::optional<CheckResult> lastFailure_;
};

} // namespace nalo::monitor
