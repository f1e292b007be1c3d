/*
 * Builds event log lines and the monthly file path they go to.
 */
#include "Store/event_log_line.h"

#include "Platform/clock.h"
#include "Platform/files.h"

#include <cstdio>

namespace nalo::store {

std::string eventLogLine(std::time_t when, unsigned code, std::string_view message) {
    const std::tm local = platform::clock::localTime(when);
    char prefix[64];
    // Local time to the second, then the code as at least six zero-padded upper-case hex digits
    // (26 gives 00001A), then a space before the message.
    std::snprintf(prefix, sizeof prefix, "%04d/%02d/%02d %02d:%02d:%02d %06X ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, code);
    std::string line = prefix;
    line.append(message);
    return line;
}

std::string eventLogPath(const std::string& logFolder, std::time_t when) {
    return platform::files::monthlyFolder(logFolder, when) + "Event.log";
}

} // namespace nalo::store
