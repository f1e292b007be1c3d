#pragma once
#include <cstdint>
#include <functional>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// File primitives shared by every process of the system (kernel, administration
// programs). Other processes are kept out of the way by advisory locks: readers take
// a shared lock, writers an exclusive one. Only a lock held by somebody else is
// retried, in steps that start at 1 ms and double up to 300 ms, for up to 3 s; a
// thread that must never wait (the kernel's loop) is told so and gets `busy` at once.
// Any other failure (missing, name too long, permission, read-only or full disk, a
// file where a folder should be) ends the attempt at once.
// Whole-file rewrites go through a temporary file in the same folder that is renamed
// over the old one, so a reader sees the old or the new file, never a torn one.
namespace nalo::platform::files {

inline constexpr int kFirstRetryStepMs = 1;
inline constexpr int kLongestRetryStepMs = 300;
inline constexpr int kRetryLimitMs = 3000;

// How an operation ended: done; the file or a folder on its path is missing; its lock
// is held by somebody else (after the retries, or at once for a thread that never
// waits); or it failed otherwise (`error` holds the errno).
enum class Outcome { done, missing, busy, failed };
struct Status {
    Outcome outcome = Outcome::done;
    int error = 0;
    bool ok() const { return outcome == Outcome::done; }
    explicit operator bool() const { return ok(); }
};

// Whether the calling thread waits for a lock that is held elsewhere (the default) or
// is answered `busy` at once. Set per thread.
enum class LockWaiting { retry, never };
void setLockWaiting(LockWaiting waiting);
LockWaiting lockWaiting();

// The identity of a file's current content: changes whenever the file is replaced or
// written. A missing file has exists == false.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp stamp(const std::string& path);

// The wall clock in nanoseconds, the scale of FileStamp::modifiedNs.
std::int64_t wallClockNs();

// Modification times advance in ticks of the file system's clock: a few milliseconds on
// local file systems, whole seconds on some. A stamp proves a file unchanged only once
// its modification time lies more than a tick before the moment it was taken
// (`takenNs`); until then another change within the same tick could leave it equal.
bool isSettled(const FileStamp& stamp, std::int64_t takenNs);

// `\` and `/` both separate folders in configured paths; this turns every `\` into `/`,
// except the second byte of a Shift_JIS double-byte character (0x5C is a valid one).
std::string normalizeSeparators(std::string_view path);

// File names match ignoring ASCII case; the bytes of a Shift_JIS double-byte character
// match only exactly (its second byte may fall in the ASCII letter range).
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

// Resolves `relative` below `folder` component by component: a component that matches
// an existing entry ignoring ASCII case takes that entry's spelling; the rest stays as
// written. `folder` itself is used as given.
std::string resolveCaseless(const std::string& folder, std::string_view relative);

// Reads the whole file under a shared lock. nullopt when missing or unreadable.
std::optional<std::string> readWhole(const std::string& path);

// The whole file read under a shared lock with the stamp of the very file read, for
// caches: a file replaced meanwhile shows at the cache's next stamp check, so the path
// is not checked again once locked. `text` and `stamp` are set when status is done.
struct StampedText {
    Status status;
    std::string text;
    FileStamp stamp;
};
StampedText readStamped(const std::string& path);

// Replaces the whole file atomically (temporary file + rename), creating it when
// missing. The folder must exist. Returns false when it could not be written.
bool rewriteWhole(const std::string& path, std::string_view content);

// Read, change and replace a file while holding its exclusive lock, so that two
// writers in different processes do not lose each other's change. `change` gets the
// current content (empty when the file is missing) and returns the new content, or
// nullopt to leave the file as it is. `change` runs only once the lock is held.
// With IfMissing::fail a missing file is not created and the update ends `missing`.
enum class IfMissing { create, fail };
using Change = std::function<std::optional<std::string>(const std::string&)>;
Status update(const std::string& path, const Change& change, IfMissing ifMissing = IfMissing::create);

// Appends lines at the end of the file, creating it when missing. When the file's last
// line has no line end (a write cut short by a crash), "\r\n" goes first, so the new
// lines never run on from a torn one.
Status appendLines(const std::string& path, std::string_view lines);

// Writes a record at `offset`, or at the end of the file when offset < 0, creating the
// file when missing, under an exclusive lock. `offset` is where it was written.
struct RecordWrite {
    Status status;
    off_t offset = -1;
};
RecordWrite writeRecord(const std::string& path, off_t offset, std::string_view record);

// Creates a folder (not its parents). True when it exists afterwards.
bool ensureFolder(const std::string& path);

// The monthly folder of `when` (local time) under `logFolder` ("<log>/YYYY/MM/"),
// created year first, then month, when missing; failures are ignored.
std::string monthlyFolder(const std::string& logFolder, std::time_t when);

// Free bytes available on the volume holding `path`; nullopt when it cannot be measured.
std::optional<std::uint64_t> freeBytes(const std::string& path);

} // namespace nalo::platform::files
