#include "Kernel/conversation/chat_log_recovery.h"

#include "Kernel/conversation/chat_log_paths.h"
#include "Kernel/conversation/recovered_record.h"
#include "Kernel/core/event_log.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Platform/clock.h"
#include "Platform/files.h"
#include "Platform/ini.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nalo::kernel {
namespace {

using recovered_record::CallFacts;
using recovered_record::Lookups;

constexpr std::size_t kLogNumberDigits = 10;
constexpr std::string_view kLogExtension = ".log";
// Bytes read from each end of a chat log: many lines of the longest kind.
constexpr off_t kEndBytes = 16384;
// The month index is read in pieces of this size; of each line only its start counts.
constexpr off_t kIndexPieceBytes = 65536;
constexpr std::size_t kLineStartBytes = 16;

// The log number a chat log's name "NNNNNNNNNN.log" (the extension in any case) gives;
// nullopt for any other name, and for numbers no call is given.
std::optional<int> logNumberOfName(std::string_view name) {
    if (name.size() != kLogNumberDigits + kLogExtension.size()) return std::nullopt;
    if (!platform::files::sameNameIgnoringCase(name.substr(kLogNumberDigits), kLogExtension)) return std::nullopt;
    long long number = 0;
    for (const char c : name.substr(0, kLogNumberDigits)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number <= 0 || number > INT_MAX) return std::nullopt;
    return static_cast<int>(number);
}

struct ListedLog {
    int number;
    std::string name;
};

// The chat logs of a month folder, in the order listed.
std::vector<ListedLog> listChatLogs(const std::string& folder) {
    std::vector<ListedLog> logs;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return logs;
    while (const dirent* entry = ::readdir(directory))
        if (const std::optional<int> number = logNumberOfName(entry->d_name)) logs.push_back({*number, entry->d_name});
    ::closedir(directory);
    return logs;
}

// The logs whose numbers have no record, in the order of their numbers, each number once
// (the first spelling in byte order, as a caseless match takes).
std::vector<ListedLog> withoutRecord(std::vector<ListedLog> logs, const std::unordered_set<int>& recorded) {
    std::erase_if(logs, [&](const ListedLog& log) { return recorded.contains(log.number); });
    std::sort(logs.begin(), logs.end(), [](const ListedLog& a, const ListedLog& b) {
        return a.number != b.number ? a.number < b.number : a.name < b.name;
    });
    const auto sameNumber = [](const ListedLog& a, const ListedLog& b) { return a.number == b.number; };
    logs.erase(std::unique(logs.begin(), logs.end(), sameNumber), logs.end());
    return logs;
}

// A file of the log folder opened for reading under a shared lock taken without
// waiting: only a regular file, and not while somebody writes it (a running call holds
// its chat log so).
class LockedFile {
public:
    enum class State { open, missing, unusable };

    explicit LockedFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)) {
        if (fd_ < 0) {
            state_ = errno == ENOENT ? State::missing : State::unusable;
            return;
        }
        const bool usable =
            ::fstat(fd_, &status_) == 0 && S_ISREG(status_.st_mode) && ::flock(fd_, LOCK_SH | LOCK_NB) == 0;
        state_ = usable ? State::open : State::unusable;
    }
    ~LockedFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    State state() const { return state_; }
    off_t size() const { return status_.st_size; }
    std::time_t modified() const { return status_.st_mtime; }

    // Up to `size` bytes from `offset` into `out` (fewer at the end of the file).
    bool readAt(off_t offset, off_t size, std::string& out) const {
        out.resize(static_cast<std::size_t>(size));
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t count = ::pread(fd_, out.data() + done, out.size() - done, offset + static_cast<off_t>(done));
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return false;
            if (count == 0) {
                out.resize(done);
                break;
            }
            done += static_cast<std::size_t>(count);
        }
        return true;
    }

private:
    int fd_;
    struct stat status_ {};
    State state_ = State::unusable;
};

struct MonthIndex {
    std::unordered_set<int> recorded;  // log numbers that have a record
};

// Notes the log number of every line, reading the index in pieces (it holds a record of
// every call of the month). nullopt while it cannot be read: nothing is added to a month
// whose records are not known.
std::optional<MonthIndex> readMonthIndex(const std::string& path) {
    const LockedFile file(path);
    MonthIndex index;
    if (file.state() == LockedFile::State::missing) return index;
    if (file.state() != LockedFile::State::open) return std::nullopt;
    std::string piece;
    std::string lineStart;  // the leading bytes of the line being read, which may run on
    for (off_t offset = 0;; offset += static_cast<off_t>(piece.size())) {
        if (!file.readAt(offset, kIndexPieceBytes, piece)) return std::nullopt;
        if (piece.empty()) break;
        for (std::size_t start = 0; start < piece.size();) {
            const std::size_t newline = piece.find('\n', start);
            const std::size_t end = newline == std::string::npos ? piece.size() : newline;
            if (lineStart.size() < kLineStartBytes)
                lineStart.append(piece, start, std::min(end - start, kLineStartBytes - lineStart.size()));
            if (newline == std::string::npos) break;
            index.recorded.insert(platform::ini::parseLeadingInt(lineStart));
            lineStart.clear();
            start = newline + 1;
        }
    }
    if (!lineStart.empty()) index.recorded.insert(platform::ini::parseLeadingInt(lineStart));
    return index;
}

struct LogEnds {
    std::string head;
    std::string tail;  // empty when the head holds the whole file
    std::time_t modified = 0;
};

// The first and the last bytes of a chat log; nullopt for anything but a regular file,
// and for a log that a running call holds.
std::optional<LogEnds> readLogEnds(const std::string& path) {
    const LockedFile file(path);
    if (file.state() != LockedFile::State::open) return std::nullopt;
    LogEnds ends;
    ends.modified = file.modified();
    const off_t size = file.size();
    const off_t tailStart = std::max(kEndBytes, size - kEndBytes);
    if (!file.readAt(0, std::min(size, kEndBytes), ends.head)) return std::nullopt;
    if (size > kEndBytes && !file.readAt(tailStart, size - tailStart, ends.tail)) return std::nullopt;
    return ends;
}

// Keep days as a new call to the group (or to a user, without one) would get them.
int keepDaysFor(std::string_view groupId) {
    const bool toGroup = !groupId.empty();
    const int keepFlag = toGroup ? profiles().getInt(groupId, store::kGroup, "ChatLogSaved", 1)
                                 : settings::serverInt("ChatLogSaved", 1);
    if (keepFlag == 0) return 0;
    return toGroup ? profiles().getInt(groupId, store::kGroup, "ChatLogSaveDay", 31)
                   : settings::serverInt("ChatLogSaveDay", 31);
}

const Lookups& storeLookups() {
    static const Lookups lookups{
        [](std::string_view groupId) { return profiles().getString(groupId, store::kGroup, "UserName"); },
        [](std::string_view userId) { return profiles().displayName(userId, store::kUser); },
        keepDaysFor,
    };
    return lookups;
}

// The month folder of `when` as a path, not created when missing.
std::string monthFolderPath(const std::tm& when) {
    return folders().log + format("%04d/%02d/", when.tm_year + 1900, when.tm_mon + 1);
}

std::tm previousMonth(std::tm month) {
    if (--month.tm_mon < 0) {
        month.tm_mon = 11;
        --month.tm_year;
    }
    return month;
}

// Records the month's chat logs that have none, in one append; how many.
int recoverMonth(const std::string& folder) {
    std::vector<ListedLog> logs = listChatLogs(folder);
    if (logs.empty()) return 0;
    const std::string indexPath = platform::files::resolveCaseless(folder, chat_log_paths::kMonthIndexName);
    const std::optional<MonthIndex> index = readMonthIndex(indexPath);
    if (!index) return 0;
    std::string records;
    int count = 0;
    for (const ListedLog& log : withoutRecord(std::move(logs), index->recorded)) {
        const std::optional<LogEnds> ends = readLogEnds(folder + log.name);
        if (!ends) continue;
        const CallFacts facts = recovered_record::readCallFacts(ends->head, ends->tail, ends->modified);
        records += recovered_record::recordOf(log.number, facts, storeLookups());
        ++count;
    }
    if (count == 0) return 0;
    return profiles().appendRecord(indexPath, std::move(records)) ? count : 0;
}

} // namespace

int recoverChatLogRecords(std::time_t now) {
    if (settings::readInt("LogFile", "LoginLog", 1) == 0) return 0;  // no records are kept
    const std::tm thisMonth = platform::clock::localTime(now);
    const int recovered = recoverMonth(monthFolderPath(previousMonth(thisMonth))) + recoverMonth(monthFolderPath(thisMonth));
    if (recovered > 0) writeEvent(EventCode::ChatLogRecordsRecovered, recovered);
    return recovered;
}

} // namespace nalo::kernel
