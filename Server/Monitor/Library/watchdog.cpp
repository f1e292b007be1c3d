/*
 * Runs the checks on a thread of the watchdog's own. start records the start time and launches
 * run, which waits on a condition variable until a check falls due, a check or report is asked
 * for, or a stop comes. Each check reads the targets afresh from SeverInfo.ini, then reads the
 * chat greeting and the automation /metrics through the shared HealthProbe. It counts the result,
 * keeps the last failure, and appends a line to Monitor.log in the month's log folder. checkNow
 * and reportNow only set flags under the mutex and wake the thread; stop sets stopping_, aborts
 * the probe step in progress and joins the thread.
 */
#include "Monitor/Library/watchdog.h"

#include "Platform/clock.h"
#include "Platform/files.h"

#include <cstdio>

namespace nalo::monitor {
namespace {

constexpr std::string_view kLogName = "Monitor.log";
constexpr std::string_view kSettingsName = "SeverInfo.ini";
// The [Monitor] keys the server keeps up to date, shown in the report.
constexpr std::string_view kMonitorKeys[] = {"Version", "Ip",    "Port",    "AutomationPort",
                                             "User",    "Logon", "Session", "Disk"};

} // namespace

Watchdog::Watchdog(WatchdogFolders folders) : folders_(std::move(folders)) {}

// Stopping in the destructor joins the thread before the members it uses are destroyed.
Watchdog::~Watchdog() { stop(); }

void Watchdog::start() {
    startedAt_ = platform::clock::now();
    // The thread captures this, so the Watchdog must outlive it; stop or the destructor joins it.
    thread_ = std::thread([this] { run(); });
}

void Watchdog::stop() {
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the mutex so the thread cannot miss it between testing its wait
        // predicate and going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    // The abort makes a network step in progress return at once, so run then sees stopping_; every
    // later step of this probe is refused.
    probe_.abort();
    // joinable is false when start never ran or an earlier stop already joined, so a second stop
    // returns right after the abort.
    if (thread_.joinable()) thread_.join();
}

void Watchdog::checkNow() {
    {
        std::lock_guard lock(mutex_);
        checkWanted_ = true;
    }
    wake_.notify_all();
}

void Watchdog::reportNow() {
    {
        std::lock_guard lock(mutex_);
        reportWanted_ = true;
    }
    wake_.notify_all();
}

void Watchdog::run() {
    // The first deadline is now, so the first check runs as soon as the thread starts.
    auto nextCheck = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        // The wait also returns on timeout with the predicate false; the due test below then
        // decides whether a check runs.
        wake_.wait_until(lock, nextCheck, [this] { return stopping_ || checkWanted_ || reportWanted_; });
        if (stopping_) return;
        const bool report = reportWanted_;
        // A wake for a report alone, before the deadline, runs no scheduled check; reportLines
        // makes a check of its own.
        const bool due = checkWanted_ || std::chrono::steady_clock::now() >= nextCheck;
        // Both flags are cleared together under the lock; a request that arrives during the work
        // below sets them again and is served on the next round.
        checkWanted_ = reportWanted_ = false;
        // The lock is released during network and file work so that checkNow, reportNow and stop
        // never wait on a step.
        lock.unlock();
        if (due) {
            const CheckResult result = check();
            // A check cut short by the stop tells nothing about the server.
            if (stopRequested()) return;
            append(result.when, checkLine(result) + "\r\n");
            // The next check is counted from the end of this one, so a slow check shifts the
            // schedule instead of crowding checks together.
            nextCheck = std::chrono::steady_clock::now() + kCheckPeriod;
        }
        if (report) writeReport();
        lock.lock();
    }
}

bool Watchdog::stopRequested() {
    std::lock_guard lock(mutex_);
    return stopping_;
}

// The settings file name is matched ignoring case inside the profile folder.
std::string Watchdog::settingsFile() const { return platform::files::resolveCaseless(folders_.profile, kSettingsName); }

MonitorTargets Watchdog::targets() const { return readTargets(platform::ini::load(settingsFile())); }

CheckResult Watchdog::check() {
    const MonitorTargets where = targets();
    CheckResult result;
    result.when = platform::clock::now();
    result.chat = where.chat;
    result.greeting = greetingCheck(probe_.readGreeting(where.chat));
    result.automation = where.automation;
    // The metrics are asked for even when the greeting failed, so each check reports both steps.
    result.figures = probe_.get(where.automation, "/metrics");
    // On success the raw metrics text is replaced by the four-figure summary.
    if (result.figures.ok) result.figures.text = figuresSummary(parseFigures(result.figures.text));
    ++checks_;
    if (!result.ok()) {
        ++failedChecks_;
        lastFailure_ = result;
    }
    return result;
}

void Watchdog::writeReport() {
    const std::time_t when = platform::clock::now();
    std::string text;
    // Every report line gets the same stamp and a " REPORT " tag, so a report reads as one block.
    for (const std::string& line : reportLines(when)) text += timeStamp(when) + " REPORT " + line + "\r\n";
    // A report cut short by a stop is not written.
    if (!stopRequested()) append(when, text);
}

// A fresh check, every figure of the server, the [Monitor] settings after the server has
// refreshed them (control code 130, which needs the token), and the watchdog's own record.
std::vector<std::string> Watchdog::reportLines(std::time_t when) {
    // This check counts in checks_ and failedChecks_, but it appears only inside the report, not
    // as a check line of its own.
    const CheckResult now = check();
    std::vector<std::string> lines = {"status of the NALO Talk server at " + timeStamp(when),
                                      "work space " + printable(folders_.base, 1024),
                                      "check " + checkLine(now)};
    const MonitorTargets where = targets();
    // The metrics are fetched a second time because the check kept only its summary.
    const StepResult metrics = probe_.get(where.automation, "/metrics");
    if (metrics.ok) {
        for (const Figure& figure : parseFigures(metrics.text))
            lines.push_back("figure " + printable(figure.name, 120) + " " + printable(figure.value, 40));
    } else {
        lines.push_back("figures unavailable: " + printable(metrics.text));
    }
    const StepResult refreshed = where.token.empty()
                                     ? StepResult{false, "no token in [Automation] Token"}
                                     : probe_.post(where.automation, "/control/130", where.token);
    lines.push_back(refreshed.ok ? std::string("settings [Monitor] as the server refreshed them:")
                                 : "settings [Monitor] as last written (not refreshed: " +
                                       printable(refreshed.text) + "):");
    // Read afresh: the server may have rewritten the file within the tick of its last stamp.
    platform::ini::forget(settingsFile());
    const platform::ini::Snapshot settings = platform::ini::load(settingsFile());
    // Each value is cut to 120 printable bytes, and a missing key shows as empty.
    for (const std::string_view key : kMonitorKeys)
        lines.push_back("  " + std::string(key) + "=" + printable(settings.readString("Monitor", key, ""), 120));
    lines.push_back("monitor running since " + timeStamp(startedAt_) + ": " + std::to_string(checks_) + " checks, " +
                    std::to_string(failedChecks_) + " failed");
    // This line is added only once some check has failed.
    if (lastFailure_) lines.push_back("last failure " + checkLine(*lastFailure_));
    return lines;
}

void Watchdog::append(std::time_t when, const std::string& lines) {
    // The log folder is created when missing before its monthly subfolder is resolved; a failed
    // append only prints to stderr, and the watchdog carries on.
    platform::files::ensureFolder(folders_.log);
    const std::string folder = platform::files::monthlyFolder(folders_.log, when);
    const std::string path = platform::files::resolveCaseless(folder, kLogName);
    if (!platform::files::appendLines(path, lines))
        std::fprintf(stderr, "NALO Talk monitor: cannot append to %s\n", path.c_str());
}

} // namespace nalo::monitor
