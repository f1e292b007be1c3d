#pragma once
#include "Platform/files.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace nalo::store {

// Reports file failures (other than a missing file) to the owner's sink at most once per
// minute and path: a broken file touched by every command must not flood the log.
class FailureLog {
public:
    using Sink = std::function<void(const std::string& path, const std::string& what)>;

    explicit FailureLog(Sink sink) : sink_(std::move(sink)) {}
    void report(const std::string& path, platform::files::Status status);

private:
    static constexpr std::size_t kMaxPaths = 1024;
    Sink sink_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::chrono::steady_clock::time_point> lastReported_;
};

// "locked by another process" or the system's text of the error.
std::string describe(platform::files::Status status);

} // namespace nalo::store
