/*
 * Exposes the watchdog to the monitor host through C entry points, which share one mutex and one
 * Watchdog held at file scope. NaloMonitorSetFolders copies the folders, and NaloMonitorStart
 * later uses them to build and start the watchdog. NaloMonitorStop stops and drops it, and the two
 * control codes only signal it. Every entry runs through guarded, so an exception becomes a line
 * on stderr and a return of 0.
 */
#include "Monitor/Library/monitor_exports.h"

#include "Monitor/Library/watchdog.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>

namespace {

using nalo::monitor::Watchdog;
using nalo::monitor::WatchdogFolders;

// The lock is held across each whole entry, so a stop cannot run while a start or a control code
// is still using the watchdog.
std::mutex entryMutex;
WatchdogFolders givenFolders;  // by NaloMonitorSetFolders
std::unique_ptr<Watchdog> watchdog;

// No exception crosses into the host.
template <class Job>
int guarded(const char* entry, Job job) {
    try {
        std::lock_guard lock(entryMutex);
        // The lock is released by unwinding before an exception's message is printed.
        return job();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "NALO Talk monitor: %s failed: %s\n", entry, error.what());
    } catch (...) {
        std::fprintf(stderr, "NALO Talk monitor: %s failed\n", entry);
    }
    return 0;
}

// A null folder becomes an empty string; NaloMonitorStart treats an empty profile or log folder as
// no work space.
std::string folderText(const char* folder) { return folder ? folder : ""; }

} // namespace

void NaloMonitorSetFolders(const char* baseFolder, const char* profileFolder, const char* logFolder) {
    guarded("NaloMonitorSetFolders", [&] {
        givenFolders = {folderText(baseFolder), folderText(profileFolder), folderText(logFolder)};
        return 1;
    });
}

int NaloMonitorStart(void) {
    return guarded("NaloMonitorStart", [] {
        // A second start keeps the watchdog that already runs and reports success.
        if (watchdog) return 1;
        if (givenFolders.profile.empty() || givenFolders.log.empty()) {
            std::fputs("NALO Talk monitor: no work space was given; the watchdog does not run\n", stderr);
            return 0;
        }
        watchdog = std::make_unique<Watchdog>(givenFolders);
        watchdog->start();
        return 1;
    });
}

int NaloMonitorStop(void) {
    return guarded("NaloMonitorStop", [] {
        if (watchdog) watchdog->stop();
        // reset also runs the destructor, which calls stop again on the thread that was just
        // joined.
        watchdog.reset();
        return 1;
    });
}

int NaloMonitorControl128(void) {
    return guarded("NaloMonitorControl128", [] {
        if (watchdog) watchdog->checkNow();
        // Returns 0 when no watchdog runs, so the host can tell that the code was not served.
        return watchdog ? 1 : 0;
    });
}

int NaloMonitorControl129(void) {
    return guarded("NaloMonitorControl129", [] {
        if (watchdog) watchdog->reportNow();
        return watchdog ? 1 : 0;
    });
}
