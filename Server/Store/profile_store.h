#pragma once
#include "Platform/ini.h"
#include "Store/failure_log.h"
#include "Store/list_cache.h"
#include "Store/profile_ids.h"
#include "Store/remembered_paths.h"
#include "Store/write_worker.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The profile store: users, groups, parties and agents with their property files and
// lists under the profile folder, the settings files beside them, and the counters and
// records of the log folder. The one code that reads and writes these files, shared by
// the kernel and the web programs. An id that is not path-safe is unknown: reads give
// defaults, writes fail.
//
// A file locked by another process is handled as the calling thread's mode says
// (busy_policy.h). A missing file reads as empty; a file that cannot be read for any
// other reason reads as empty too, and the failure is reported (once a minute a path).
// Every write reports whether it was done (or queued behind the lock, in `defer` mode).
namespace nalo::store {

inline constexpr const char* kUserList = "User/UserInfo.ini";
inline constexpr const char* kGroupList = "Group/Groupinfo.ini";
inline constexpr const char* kPartyList = "Party/PartyInfo.ini";
inline constexpr const char* kAgentList = "Agent/AgentInfo.ini";
inline constexpr std::string_view kListHeader = ";;;;;;;;;;;;;;;;;;;;\r\n";

// Paths relative to the profile folder; empty for an unsafe or empty id.
// The suffix wins over `kind`; without a suffix `kind` chooses the folder.
std::string propertyPath(std::string_view id, int kind);
std::string memberListPath(std::string_view id);        // Group/<g>/, Party/<p>/, Agent/<bare>/ or User/<id>/Member.ini
std::string staffListPath(std::string_view id);         // Group/<g>/Staff.ini; empty for other ids
std::string userFile(std::string_view userId, std::string_view file);  // User/<id>/<file>
std::string templateFilePath(std::string_view groupId);                // Group/<g>/Template.txt

// One read of an id's property file, for taking several keys of the same content.
class Properties {
public:
    explicit Properties(platform::ini::Snapshot snapshot) : snapshot_(std::move(snapshot)) {}
    std::string text(std::string_view key, std::string_view fallback = {}) const;
    int number(std::string_view key, int fallback) const;
    bool exists() const { return snapshot_.exists(); }

private:
    platform::ini::Snapshot snapshot_;
};

struct StoreFolders {
    std::string profile;  // ending in '/'
    std::string log;      // ending in '/'
};

class ProfileStore {
public:
    // `failures` receives a line for each failed file operation (at most once a minute
    // a path).
    explicit ProfileStore(StoreFolders folders, FailureLog::Sink failures = {});
    ~ProfileStore();  // finishes the queued writes
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    const StoreFolders& folders() const { return folders_; }
    // The full path of a file below the profile folder, resolved ignoring case.
    std::string profilePath(std::string_view relative) const;
    // The full path of a file below the log folder, resolved ignoring case.
    std::string logPath(std::string_view relative) const;

    // Property files: section [UserInfo] of the id's Property.ini.
    Properties properties(std::string_view id, int kind) const;
    std::string getString(std::string_view id, int kind, std::string_view key, std::string_view fallback = {}) const;
    int getInt(std::string_view id, int kind, std::string_view key, int fallback) const;
    bool setString(std::string_view id, int kind, std::string_view key, std::string_view value);
    bool setInt(std::string_view id, int kind, std::string_view key, int value);
    bool setStrings(std::string_view id, int kind, std::initializer_list<platform::ini::KeyValue> values);
    // The same for keys chosen at run time, in one rewrite of the file.
    bool setStrings(std::string_view id, int kind, std::span<const platform::ini::KeyValue> values);
    // Reads and rewrites one value under the file's lock: `change` gets the current value
    // and gives the new one, or nullopt to leave it (it may run twice, and on the worker).
    using ValueChange = std::function<std::optional<std::string>(const std::string& current)>;
    bool updateString(std::string_view id, int kind, std::string_view key, ValueChange change);

    // Settings files below the profile folder (e.g. SeverInfo.ini).
    int readInt(std::string_view file, std::string_view section, std::string_view key, int fallback) const;
    std::string readText(std::string_view file, std::string_view section, std::string_view key,
                         std::string_view fallback = {}) const;
    bool writeText(std::string_view file, std::string_view section, std::string_view key, std::string_view value);

    // List files (paths relative to the profile folder; see list_text.h for the format).
    std::optional<std::string> readWholeFile(std::string_view path) const;  // with a final CR LF
    bool writeWholeFile(std::string_view path, std::string_view text);
    std::vector<std::string> listLines(std::string_view path) const;
    std::size_t countLines(std::string_view path) const;
    std::string findKey(std::string_view path, std::string_view id) const;  // the whole line, or empty
    bool containsKey(std::string_view path, std::string_view id) const;
    // Adds `text` + CR LF at the end unless a line with the key `id` exists (true then too).
    bool appendKey(std::string_view path, std::string_view id, std::string_view text);
    // Replaces the first line with the key `id` by `text`, or appends it.
    bool replaceKey(std::string_view path, std::string_view id, std::string_view text);
    // Removes the first line with the key `id`; true when a line was removed.
    bool removeKey(std::string_view path, std::string_view id);
    bool deleteFile(std::string_view path);
    bool createFolder(std::string_view path);
    bool removeFolder(std::string_view path);
    // Renames a folder below the profile folder; false when `to` exists already (an empty
    // folder too) or the rename fails.
    bool moveFolder(std::string_view from, std::string_view to);

    // The registered-user line of a user id (User/UserInfo.ini), or with `includeAgents`
    // the Agent/AgentInfo.ini line of an agent id; empty when unknown.
    std::string registeredLine(std::string_view id, bool includeAgents) const;
    // The canonical spelling of a registered id: the key of its line; empty when unknown.
    std::string canonicalId(std::string_view id, bool includeAgents) const;
    // A group's staff; a party's members; any other id is its own staff.
    std::vector<std::string> staffList(std::string_view id) const;
    // The name shown for an id: with a group context, the staff name that group shows;
    // kind other than 0: the UserName of a group or party; kind 0: the nickname unless hidden.
    std::string displayName(std::string_view id, int kind, std::string_view groupContext = {}) const;
    // Every non-empty line of the group's Template.txt, in file order.
    std::vector<std::string> groupTemplates(std::string_view groupId) const;

    // Counter files of the log folder: raises `key` of `section` by one under the file's
    // lock and gives the new value, never below a value given before. While another
    // process holds the file, the next value is given from memory and the file raised to
    // it later. nullopt when it cannot be done.
    std::optional<int> nextNumber(std::string_view file, std::string_view section, std::string_view key);
    // Appends lines to a file of the log folder (records that must not be lost: retried
    // behind a held lock for as long as the worker's patience lasts). A torn last line
    // left by a crash is ended first, so no record runs on from it.
    bool appendRecord(const std::string& fullPath, std::string text);
    // Writes a record at `offset` of a file of the log folder, as appendRecord does.
    bool writeRecord(const std::string& fullPath, off_t offset, std::string record);

    // Waits until every queued write has been done (tests, shut-down).
    void drainWrites();

private:
    std::shared_ptr<const ListData> list(std::string_view relative) const;
    platform::ini::Snapshot ini(const std::string& fullPath) const;
    std::string fullPropertyPath(std::string_view id, int kind) const;
    bool change(const std::string& fullPath, platform::files::Change change,
                platform::files::IfMissing ifMissing = platform::files::IfMissing::create);
    // What a read that met `status` gives, by the thread's mode; throws in park and fail modes.
    void onReadFailure(const std::string& path, platform::files::Status status) const;
    bool pendingWrites(const std::string& path) const { return worker_.pending(path); }
    // Runs `job` now, unless this thread must not wait and writes to the file are queued:
    // those come first, so the answer is then busy.
    platform::files::Status runUnlessQueued(const std::string& fullPath, const WriteWorker::Job& job);
    // Runs a write of a log-folder record now, or behind a held lock on the worker.
    bool writeOrQueue(const std::string& fullPath, const WriteWorker::Job& job);

    StoreFolders folders_;
    mutable RememberedPaths rememberedPaths_;
    mutable FailureLog failures_;
    std::unordered_map<std::string, int> lastNumbers_;
    WriteWorker worker_;
};

// A user's display name (kind 0, no group context) kept with the stamp its property file
// had when it was read: while the file stays as it was, taking the name again costs one
// stat instead of a read of the file.
class KeptDisplayName {
public:
    const std::string& of(const ProfileStore& store, std::string_view userId);

private:
    std::string userId_;
    std::string path_;
    platform::files::FileStamp stamp_;
    bool settled_ = false;
    std::string name_;
};

} // namespace nalo::store
