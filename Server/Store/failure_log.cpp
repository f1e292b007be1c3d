/*
 * Sends file failures other than a missing file to the sink, at most once a minute for each path.
 * The time of each report is kept under the mutex, and the sink is called after the lock is
 * released.
 */
#include "Store/failure_log.h"

#include <cstring>

namespace nalo::store {

void FailureLog::report(const std::string& path, platform::files::Status status) {
    if (status.ok() || status.outcome == platform::files::Outcome::missing || !sink_) return;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        const auto found = lastReported_.find(path);
        if (found != lastReported_.end() && now - found->second < std::chrono::minutes(1)) return;
        // Once 1024 paths are remembered the whole map is cleared, so throttling starts over for
        // every path.
        if (lastReported_.size() >= kMaxPaths) lastReported_.clear();
        lastReported_[path] = now;
    }
    sink_(path, describe(status));
}

std::string describe(platform::files::Status status) {
    if (status.outcome == platform::files::Outcome::busy) return "locked by another process";
    return std::strerror(status.error);
}

} // namespace nalo::store
