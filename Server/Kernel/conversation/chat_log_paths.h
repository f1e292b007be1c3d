#pragma once
#include "Kernel/core/work_space.h"
#include "Kernel/core/text.h"
#include "Platform/files.h"

#include <ctime>
#include <string>

// Where the chat-log files of a call live: everything of a call goes to the month
// folder of its creation, even when it ends in a later month.
namespace nalo::kernel::chat_log_paths {

inline constexpr const char* kMonthIndexName = "Annals.log";
inline constexpr const char* kCounterName = "Annals.ini";

// "NNNNNNNNNN.log": the log number zero-padded to ten digits.
inline std::string chatLogName(int logNumber) { return format("%010d.log", logNumber); }

// The month folder of a creation time, made when missing.
inline std::string monthFolder(std::time_t created) {
    return platform::files::monthlyFolder(folders().log, created);
}

inline std::string chatLogPath(std::time_t created, int logNumber) {
    return platform::files::resolveCaseless(monthFolder(created), chatLogName(logNumber));
}

inline std::string monthIndexPath(std::time_t created) {
    return platform::files::resolveCaseless(monthFolder(created), kMonthIndexName);
}

} // namespace nalo::kernel::chat_log_paths
