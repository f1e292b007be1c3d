#include "Kernel/conversation/chat_log.h"

#include "Kernel/conversation/chat_log_paths.h"
#include "Kernel/conversation/month_index.h"
#include "Kernel/core/event_log.h"
#include "Platform/clock.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nalo::kernel {
namespace {

constexpr int kFirstYear = 2000;
constexpr int kMonths = 12;

int rememberedDay = 0;  // day of the month of the last cleanup; 0: none since the start

// A folder name that reads as a decimal number of 2000 or more names a year.
bool namesYear(const std::string& name) {
    int year = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), year);
    return error == std::errc() && year >= kFirstYear;
}

bool isFolder(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The year folders of the log folder, each ending in '/', in name order.
std::vector<std::string> yearFolders(const std::string& logFolder) {
    std::vector<std::string> years;
    DIR* directory = ::opendir(logFolder.c_str());
    if (!directory) return years;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (namesYear(name) && isFolder(logFolder + name)) years.push_back(logFolder + name + "/");
    }
    ::closedir(directory);
    std::sort(years.begin(), years.end());
    return years;
}

// Deletes the expired chat logs of one month and marks them in its index, holding the
// index locked meanwhile; the number deleted.
int cleanMonth(const std::string& monthFolder, std::time_t serverClock) {
    const std::string index = platform::files::resolveCaseless(monthFolder, chat_log_paths::kMonthIndexName);
    if (!platform::files::stamp(index).exists) return 0;
    int deleted = 0;
    platform::files::update(index, [&](const std::string& current) -> std::optional<std::string> {
        std::string text = current;
        for (const int logNumber : month_index::expireRecords(text, serverClock)) {
            // Counted and marked even when the delete fails.
            ::unlink(platform::files::resolveCaseless(monthFolder, chat_log_paths::chatLogName(logNumber)).c_str());
            ++deleted;
        }
        if (deleted == 0) return std::nullopt;
        return text;
    });
    return deleted;
}

} // namespace

void dailyChatLogCleanup(std::time_t serverClock) {
    const int day = platform::clock::localTime(serverClock).tm_mday;
    if (day == rememberedDay) return;
    rememberedDay = day;
    int deleted = 0;
    for (const std::string& year : yearFolders(folders().log))
        for (int month = 1; month <= kMonths; ++month) deleted += cleanMonth(year + format("%02d/", month), serverClock);
    writeEvent(EventCode::ChatLogsExpired, deleted);
}

void resetChatLogCleanup() { rememberedDay = 0; }

} // namespace nalo::kernel
