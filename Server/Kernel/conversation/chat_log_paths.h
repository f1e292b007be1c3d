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

// The chat log of a call. The name's only letters are those of ".log", so a file spelt
// in another case is found by trying those spellings (in byte order, as a caseless match
// takes the first) instead of listing the month folder, which holds every chat log of the
// month: starting a call's log costs the same early and late in the month.
inline std::string chatLogPath(std::time_t created, int logNumber) {
    const std::string folder = monthFolder(created);
    const std::string name = chatLogName(logNumber);
    if (platform::files::stamp(folder + name).exists) return folder + name;
    const std::size_t extension = name.size() - 3;
    for (int capitals = 7; capitals > 0; --capitals) {  // bits: L, O, G
        std::string spelling = name;
        for (std::size_t letter = 0; letter < 3; ++letter)
            if (capitals & (4 >> letter)) spelling[extension + letter] = static_cast<char>(spelling[extension + letter] - 'a' + 'A');
        if (platform::files::stamp(folder + spelling).exists) return folder + spelling;
    }
    return folder + name;
}

inline std::string monthIndexPath(std::time_t created) {
    return platform::files::resolveCaseless(monthFolder(created), kMonthIndexName);
}

} // namespace nalo::kernel::chat_log_paths
