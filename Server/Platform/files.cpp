#include "Platform/files.h"

#include "Platform/clock.h"
#include "Platform/shift_jis.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace nalo::platform::files {
namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kNewFolderMode = 0755;

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};


FileStamp stampOf(const struct stat& status) {
    return FileStamp{true, status.st_dev, status.st_ino, status.st_size,
                     std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec};
}

// Whether `path` still names the open file: a writer may have renamed a new file over
// it while we waited for the lock.
bool pathNamesFile(const std::string& path, int fd) {
    struct stat opened, named;
    if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

[[gnu::tls_model("initial-exec")]] thread_local LockWaiting threadLockWaiting = LockWaiting::retry;

struct Opened {
    Descriptor fd;
    bool created = false;  // the file did not exist and this open made it
    Status status;
};

// Opens without O_CREAT first, so that the caller learns whether it made the file.
Descriptor openMaybeCreating(const std::string& path, int flags, bool create, bool& created) {
    created = false;
    for (;;) {
        Descriptor fd(::open(path.c_str(), flags | O_CLOEXEC));
        if (fd || !create || errno != ENOENT) return fd;
        fd = Descriptor(::open(path.c_str(), flags | O_CLOEXEC | O_CREAT | O_EXCL, kNewFileMode));
        if (fd) created = true;
        if (fd || errno != EEXIST) return fd;
        // Another process made it in between: open theirs.
    }
}

// Only a missing file or folder is "missing"; a file where a folder should be is a fault.
Status failure(int error) { return Status{error == ENOENT ? Outcome::missing : Outcome::failed, error}; }

// Opens `path` and takes the lock without blocking. Only a lock held elsewhere is
// retried, in doubling steps, unless this thread never waits. With `followReplacement`,
// a file replaced while the lock was awaited is given up for the one the path names now.
Opened openLocked(const std::string& path, int flags, bool create, int lock, bool followReplacement = true) {
    const auto start = std::chrono::steady_clock::now();
    int stepMs = kFirstRetryStepMs;
    for (;;) {
        Opened opened;
        opened.fd = openMaybeCreating(path, flags, create, opened.created);
        if (!opened.fd) return Opened{{}, false, failure(errno)};
        if (::flock(opened.fd.get(), lock | LOCK_NB) == 0) {
            if (!followReplacement || pathNamesFile(path, opened.fd.get())) return opened;
            continue;  // replaced or removed between open and lock: take the file it names now
        }
        const int error = errno;
        if (error != EWOULDBLOCK) return Opened{{}, false, failure(error)};
        const auto waited = std::chrono::steady_clock::now() - start;
        if (threadLockWaiting == LockWaiting::never || waited >= std::chrono::milliseconds(kRetryLimitMs))
            return Opened{{}, false, Status{Outcome::busy, error}};
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        stepMs = std::min(stepMs * 2, kLongestRetryStepMs);
    }
}

bool writeAll(int fd, std::string_view data, off_t offset) {
    while (!data.empty()) {
        const ssize_t written = offset < 0 ? ::write(fd, data.data(), data.size())
                                           : ::pwrite(fd, data.data(), data.size(), offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
        if (offset >= 0) offset += written;
    }
    return true;
}

// A regular file is read straight into a text of its size: a large file is neither copied
// piece by piece nor moved each time the text grows.
std::optional<std::string> readAll(int fd) {
    std::string content;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        content.resize(static_cast<std::size_t>(status.st_size));
        std::size_t got = 0;
        while (got < content.size()) {
            const ssize_t count = ::read(fd, content.data() + got, content.size() - got);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return std::nullopt;
            if (count == 0) break;
            got += static_cast<std::size_t>(count);
        }
        if (got < content.size()) {
            content.resize(got);
            return content;
        }
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count == 0) return content;
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(count));
        // A short read of a regular file is its end: the lock keeps writers out.
        if (static_cast<std::size_t>(count) < sizeof buffer) return content;
    }
}

// The temporary file's pattern: a hidden name beside the target, short enough for any
// file system's name limit.
std::string temporaryPattern(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name.substr(0, 200) + ".XXXXXX";
}

bool replaceWith(const std::string& path, std::string_view content, mode_t mode) {
    std::string temporary = temporaryPattern(path);
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return false;
    const bool written = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), content, -1);
    const bool closed = ::close(fd.release()) == 0;
    if (written && closed && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

// A change that keeps the file's length and lies within one disk sector is written in
// place: a sector is written whole or not at all, so neither a crash nor a reader (who
// locks) can see half of it, and the file keeps its inode. That spares the new file,
// the rename and the freeing of the old file that make a replacement costly.
bool writeInPlace(int fd, std::string_view current, std::string_view next) {
    constexpr std::size_t kSectorSize = 512;
    if (next.size() != current.size()) return false;
    const auto [firstDiff, ignored] = std::mismatch(current.begin(), current.end(), next.begin());
    const std::size_t first = static_cast<std::size_t>(firstDiff - current.begin());
    if (first == current.size()) return true;
    std::size_t last = current.size() - 1;
    while (current[last] == next[last]) --last;
    if (first / kSectorSize != last / kSectorSize) return false;
    return writeAll(fd, next.substr(first, last - first + 1), static_cast<off_t>(first));
}

mode_t modeToKeep(int fd) {
    struct stat status;
    return ::fstat(fd, &status) == 0 ? status.st_mode & 07777 : kNewFileMode;
}

// A name with ASCII letters lower-cased and double-byte characters kept as they are:
// two names fold alike exactly when sameNameIgnoringCase holds.
std::string foldedName(std::string_view name) {
    std::string folded(name);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (sjis::isLeadByte(static_cast<std::uint8_t>(folded[i]))) ++i;
        else if (folded[i] >= 'A' && folded[i] <= 'Z') folded[i] = static_cast<char>(folded[i] - 'A' + 'a');
    }
    return folded;
}

// A folder's entries by folded name; of several entries that fold alike, the
// alphabetically first, so the choice does not depend on the folder's order.
using Listing = std::unordered_map<std::string, std::string>;

std::optional<Listing> readListing(const std::string& folder) {
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory) return std::nullopt;
    Listing listing;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        auto [slot, added] = listing.try_emplace(foldedName(name), name);
        if (!added && name < slot->second) slot->second = name;
    }
    ::closedir(directory);
    return listing;
}

bool entryExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Listings of large folders (the user folder holds one folder per user), so that a
// name in another case or a missing name does not cost a scan of the folder each time.
// A listing is checked against the folder's stamp at each use; while the folder's
// modification time is too recent to tell a later change apart, a name it lacks is
// looked for again.
class ListingCache {
public:
    static constexpr std::size_t kMinEntries = 64;  // smaller folders are scanned each time

    std::optional<std::string> find(const std::string& folder, std::string_view name) {
        const FileStamp current = stamp(folder);
        const std::int64_t takenNs = wallClockNs();
        const std::string folded = foldedName(name);
        if (Answer answer = lookUp(folder, current, folded); answer.known) return answer.entry;
        std::optional<Listing> listing = readListing(folder);
        if (!listing) return std::nullopt;
        std::optional<std::string> found;
        if (const auto entry = listing->find(folded); entry != listing->end()) found = entry->second;
        if (current.exists && listing->size() >= kMinEntries) keep(folder, current, takenNs, std::move(*listing));
        return found;
    }

private:
    static constexpr std::size_t kMaxFolders = 64;

    struct Entry {
        FileStamp stamp;
        std::int64_t takenNs = 0;
        std::shared_ptr<const Listing> listing;
    };

    // What a current listing says of a name: the entry's spelling (checked to be still
    // there), or that the folder holds no such entry; nothing when the folder must be
    // scanned.
    struct Answer {
        bool known = false;
        std::optional<std::string> entry;
    };
    Answer lookUp(const std::string& folder, const FileStamp& current, const std::string& folded) {
        std::shared_ptr<const Listing> listing;
        bool settled = false;
        {
            std::lock_guard lock(mutex_);
            const auto found = entries_.find(folder);
            if (found == entries_.end() || !current.exists || found->second.stamp != current) return {};
            listing = found->second.listing;
            settled = isSettled(found->second.stamp, found->second.takenNs);
        }
        const auto entry = listing->find(folded);
        if (entry == listing->end()) return Answer{settled, std::nullopt};
        if (!entryExists(folder + entry->second)) return {};
        return Answer{true, entry->second};
    }

    void keep(const std::string& folder, const FileStamp& current, std::int64_t takenNs, Listing listing) {
        std::lock_guard lock(mutex_);
        if (entries_.size() >= kMaxFolders && !entries_.contains(folder)) entries_.clear();
        entries_[folder] = Entry{current, takenNs, std::make_shared<const Listing>(std::move(listing))};
    }

    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

// The entry of `folder` that `name` resolves to: the exact name when it exists, else
// the (alphabetically first) entry that matches ignoring ASCII case.
std::optional<std::string> findEntry(const std::string& folder, std::string_view name) {
    if (entryExists(folder + std::string(name))) return std::string(name);
    static ListingCache listings;
    return listings.find(folder, name);
}

bool isFolder(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string zeroPadded(int value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

} // namespace

std::int64_t wallClockNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool isSettled(const FileStamp& stamp, std::int64_t takenNs) {
    constexpr std::int64_t kFineTickMarginNs = 100'000'000;
    constexpr std::int64_t kCoarseTickMarginNs = 2'000'000'000;
    const bool wholeSeconds = stamp.modifiedNs % 1'000'000'000 == 0;
    return takenNs - stamp.modifiedNs > (wholeSeconds ? kCoarseTickMarginNs : kFineTickMarginNs);
}

FileStamp stamp(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return FileStamp{};
    return stampOf(status);
}

std::string normalizeSeparators(std::string_view path) {
    std::string result(path);
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (sjis::isLeadByte(static_cast<std::uint8_t>(result[i]))) ++i;
        else if (result[i] == '\\') result[i] = '/';
    }
    return result;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) { return sjis::equalsIgnoreCase(a, b); }

std::string resolveCaseless(const std::string& folder, std::string_view relative) {
    std::string result = folder;
    if (!result.empty() && result.back() != '/') result += '/';
    const std::string components = normalizeSeparators(relative);
    // The usual case: the path exists as written.
    if (entryExists(result + components)) return result + components;
    bool resolving = true;  // once a component is missing, the rest is taken as written
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = components.find('/', start);
        const std::size_t end = slash == std::string::npos ? components.size() : slash;
        const std::string_view name(components.data() + start, end - start);
        const bool plainName = !name.empty() && name != "." && name != "..";
        std::optional<std::string> entry = resolving && plainName ? findEntry(result, name) : std::nullopt;
        if (resolving && plainName && !entry) resolving = false;
        result += entry ? *entry : std::string(name);
        if (slash == std::string::npos) return result;
        result += '/';
        start = slash + 1;
    }
}

void setLockWaiting(LockWaiting waiting) { threadLockWaiting = waiting; }
LockWaiting lockWaiting() { return threadLockWaiting; }

std::optional<std::string> readWhole(const std::string& path) {
    auto opened = openLocked(path, O_RDONLY, false, LOCK_SH);
    if (!opened.fd) return std::nullopt;
    return readAll(opened.fd.get());
}

StampedText readStamped(const std::string& path) {
    auto opened = openLocked(path, O_RDONLY, false, LOCK_SH, false);
    if (!opened.fd) return StampedText{opened.status, {}, {}};
    struct stat status;
    if (::fstat(opened.fd.get(), &status) != 0) return StampedText{failure(errno), {}, {}};
    std::optional<std::string> text = readAll(opened.fd.get());
    if (!text) return StampedText{failure(errno), {}, {}};
    return StampedText{{}, std::move(*text), stampOf(status)};
}

bool rewriteWhole(const std::string& path, std::string_view content) {
    struct stat status;
    const mode_t mode = ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : kNewFileMode;
    return replaceWith(path, content, mode);
}

Status update(const std::string& path, const Change& change, IfMissing ifMissing) {
    auto opened = openLocked(path, O_RDWR, ifMissing == IfMissing::create, LOCK_EX);
    if (!opened.fd) return opened.status;
    const std::optional<std::string> current = readAll(opened.fd.get());
    if (!current) return failure(errno);
    const std::optional<std::string> next = change(*current);
    if (!next) {
        // Leave a file that was missing missing; waiting writers see it gone and retry.
        if (opened.created) ::unlink(path.c_str());
        return {};
    }
    if (*next == *current) return {};
    if (writeInPlace(opened.fd.get(), *current, *next)) return {};
    // Replaced while still holding the lock, so the next writer reads this content.
    if (replaceWith(path, *next, modeToKeep(opened.fd.get()))) return {};
    return failure(errno);
}

namespace {

bool endsInsideALine(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0) return false;
    char last = '\n';
    return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
}

} // namespace

Status appendLines(const std::string& path, std::string_view lines) {
    auto opened = openLocked(path, O_RDWR | O_APPEND, true, LOCK_EX);
    if (!opened.fd) return opened.status;
    const int fd = opened.fd.get();
    if (endsInsideALine(fd) && !writeAll(fd, "\r\n", -1)) return failure(errno);
    return writeAll(fd, lines, -1) ? Status{} : failure(errno);
}

RecordWrite writeRecord(const std::string& path, off_t offset, std::string_view record) {
    auto opened = openLocked(path, O_RDWR, true, LOCK_EX);
    if (!opened.fd) return RecordWrite{opened.status, -1};
    const off_t position = offset < 0 ? ::lseek(opened.fd.get(), 0, SEEK_END) : offset;
    if (position < 0 || !writeAll(opened.fd.get(), record, position)) return RecordWrite{failure(errno), -1};
    return RecordWrite{{}, position};
}

bool ensureFolder(const std::string& path) {
    return ::mkdir(path.c_str(), kNewFolderMode) == 0 || isFolder(path);
}

std::string monthlyFolder(const std::string& logFolder, std::time_t when) {
    const std::tm local = clock::localTime(when);
    const std::string year = logFolder + zeroPadded(local.tm_year + 1900, 4);
    const std::string month = year + "/" + zeroPadded(local.tm_mon + 1, 2);
    if (!isFolder(month)) {
        ensureFolder(year);
        ensureFolder(month);
    }
    return month + "/";
}

std::optional<std::uint64_t> freeBytes(const std::string& path) {
    struct statvfs volume;
    if (::statvfs(path.c_str(), &volume) != 0) return std::nullopt;
    return std::uint64_t{volume.f_bavail} * volume.f_frsize;
}

} // namespace nalo::platform::files
