/*
 * Maps store ids to files below the profile folder and reads and writes those files for
 * ProfileStore. The free functions build relative paths. profilePath and logPath resolve them
 * ignoring case, and rememberedPaths_ keeps the resolved path of each property file under a short
 * key. Reads go through ini, which applies the calling thread's busy mode to a lock held
 * elsewhere. Writes go through change, nextNumber or writeOrQueue, which either run the edit at
 * once or hand it to worker_. While writes for a path are queued, a thread that must not wait gets
 * busy for that path, so it never overtakes them.
 */
#include "Store/profile_store.h"

#include "Store/busy_policy.h"

#include <array>

namespace nalo::store {
namespace {

namespace files = platform::files;

constexpr std::string_view kPropertySection = "UserInfo";

// Folder of each kind number; an agent's folder is named by its whole id.
constexpr std::array<std::string_view, 5> kKindFolders = {"User/", "User/", "Group/", "Party/", "Agent/"};

// The folder must already end in '/', e.g. "Group/", "abc" and "Staff.ini" give
// "Group/abc/Staff.ini".
std::string fileIn(std::string_view folder, std::string_view name, std::string_view file) {
    std::string path(folder);
    return path.append(name).append("/").append(file);
}

// The name of the id's folder below the folder of `kind`: the bare id, but an agent's
// whole id.
std::string_view folderName(std::string_view id, int kind) { return kind == kAgent ? id : bareId(id); }

// The key of an id's property file among the remembered paths: cheaper to build than
// the file's relative path.
std::string propertyKey(std::string_view id, int kind) {
    // The passed kind becomes one digit ahead of the id, so kind 2 and "abc" give "2abc". The
    // passed kind is used, not the one the suffix picks, so "abc/" under kind 0 and kind 2 has two
    // keys for one file.
    std::string key(1, static_cast<char>('0' + kind));
    return key.append(id);
}

} // namespace

std::string propertyPath(std::string_view id, int kind) {
    // The empty path stands for an unknown id, and every caller refuses it.
    if (!isPathSafe(id)) return {};
    const IdKind byId = kindOf(id);
    // The suffix wins, and only a plain user id lets `kind` pick the folder. "abc/" with kind 0
    // and "abc" with kind 2 both give Group/abc/Property.ini, while "x#" gives
    // Agent/x#/Property.ini.
    const int chosen = byId == kUser ? kind : byId;
    // A kind outside 0..4 can reach this check only for a plain id, and it gives the empty path
    // instead of indexing past the table.
    if (chosen < 0 || chosen >= static_cast<int>(kKindFolders.size())) return {};
    return fileIn(kKindFolders[chosen], folderName(id, chosen), "Property.ini");
}

std::string memberListPath(std::string_view id) {
    if (!isPathSafe(id)) return {};
    // An agent's member list lies in the folder of its bare id.
    return fileIn(kKindFolders[kindOf(id)], bareId(id), "Member.ini");
}

std::string staffListPath(std::string_view id) {
    // Only groups have a staff file, so every other kind gives the empty path.
    if (!isPathSafe(id) || kindOf(id) != kGroup) return {};
    return fileIn("Group/", bareId(id), "Staff.ini");
}

std::string userFile(std::string_view userId, std::string_view file) {
    // The whole id names the folder, so a group's '/' must not reach it.
    if (!isPathSafe(userId) || kindOf(userId) == kGroup) return {};
    return fileIn("User/", userId, file);
}

std::string Properties::text(std::string_view key, std::string_view fallback) const {
    return snapshot_.readString(kPropertySection, key, fallback);
}

int Properties::number(std::string_view key, int fallback) const {
    return snapshot_.readInt(kPropertySection, key, fallback);
}

ProfileStore::ProfileStore(StoreFolders folders, FailureLog::Sink failures)
    : folders_(std::move(folders)),
      rememberedPaths_(folders_.profile),
      failures_(std::move(failures)),
      worker_([this](const std::string& path, files::Status status) { failures_.report(path, status); }) {}

ProfileStore::~ProfileStore() = default;

void ProfileStore::drainWrites() { worker_.drain(); }

std::string ProfileStore::profilePath(std::string_view relative) const {
    return files::resolveCaseless(folders_.profile, relative);
}

std::string ProfileStore::logPath(std::string_view relative) const {
    return files::resolveCaseless(folders_.log, relative);
}

std::string ProfileStore::fullPropertyPath(std::string_view id, int kind) const {
    const std::string relative = propertyPath(id, kind);
    // An unknown id keeps its empty path rather than being joined to the profile folder, so ini
    // and change can still see that it is unknown.
    return relative.empty() ? relative : profilePath(relative);
}

void ProfileStore::onReadFailure(const std::string& path, files::Status status) const {
    // A missing file is normal for an id without one, so it is not reported and the empty snapshot
    // serves.
    if (status.outcome == files::Outcome::missing) return;
    if (status.outcome != files::Outcome::busy) {
        failures_.report(path, status);  // read as missing
        return;
    }
    // For busy, park throws FileBusy and fail throws Unavailable. The other modes return, and the
    // caller keeps the snapshot it has.
    if (whenBusy() == WhenBusy::park) throw FileBusy(path);
    if (whenBusy() == WhenBusy::fail) throw Unavailable(path);
}

platform::ini::Snapshot ProfileStore::ini(const std::string& fullPath) const {
    if (fullPath.empty()) return {};
    const WhenBusy mode = whenBusy();
    // Writes queued for this file come before this read, so a thread that must not wait sees busy.
    // Park and fail throw inside onReadFailure, and defer goes on to the load.
    if (mode != WhenBusy::wait && pendingWrites(fullPath)) {
        onReadFailure(fullPath, files::Status{files::Outcome::busy, 0});
        return platform::ini::load(fullPath, true);  // defer: what the file holds now, or the copy last read
    }
    platform::ini::Snapshot snapshot = platform::ini::load(fullPath, mode == WhenBusy::defer);
    if (!snapshot.status().ok()) onReadFailure(fullPath, snapshot.status());
    return snapshot;
}

Properties ProfileStore::properties(std::string_view id, int kind) const {
    // The remembered path is tried first. If the snapshot is empty and the file is gone, the path
    // is resolved afresh. A snapshot that converts to true has its path kept.
    auto snapshot = rememberedPaths_.with(
        propertyKey(id, kind), [&] { return fullPropertyPath(id, kind); },
        [&](const std::string& path, bool) { return ini(path); });
    return Properties(std::move(snapshot));
}

std::string ProfileStore::getString(std::string_view id, int kind, std::string_view key,
                                    std::string_view fallback) const {
    return properties(id, kind).text(key, fallback);
}

int ProfileStore::getInt(std::string_view id, int kind, std::string_view key, int fallback) const {
    return properties(id, kind).number(key, fallback);
}

bool ProfileStore::setString(std::string_view id, int kind, std::string_view key, std::string_view value) {
    return setStrings(id, kind, {{key, value}});
}

bool ProfileStore::setInt(std::string_view id, int kind, std::string_view key, int value) {
    return setString(id, kind, key, std::to_string(value));
}

bool ProfileStore::setStrings(std::string_view id, int kind, std::initializer_list<platform::ini::KeyValue> values) {
    return setStrings(id, kind, std::span<const platform::ini::KeyValue>(values.begin(), values.size()));
}

bool ProfileStore::setStrings(std::string_view id, int kind, std::span<const platform::ini::KeyValue> values) {
    // Owned copies: the change may run later, on the worker.
    std::vector<std::pair<std::string, std::string>> owned;
    for (const auto& value : values) owned.emplace_back(value.key, value.value);
    const files::Change edit = [owned](const std::string& current) -> std::optional<std::string> {
        std::string text = current;
        // The pairs are applied one after another to the same text, so the file is rewritten once
        // for all of them.
        for (const auto& [key, value] : owned) text = platform::ini::withValues(text, kPropertySection, {{key, value}});
        return text;
    };
    return rememberedPaths_.with(
        propertyKey(id, kind), [&] { return fullPropertyPath(id, kind); },
        [&](const std::string& path, bool remembered) {
            // A remembered path must not create the file, because its folder may now exist in
            // another case. A miss there makes with() resolve the path afresh, and only a resolved
            // path may create the file.
            const auto ifMissing = remembered ? files::IfMissing::fail : files::IfMissing::create;
            // An empty path means an unknown id and answers false without touching the disk.
            return !path.empty() && change(path, edit, ifMissing);
        });
}

bool ProfileStore::updateString(std::string_view id, int kind, std::string_view key, ValueChange valueChange) {
    // This path is not remembered: it is resolved on every call, and a missing file is created as
    // change's default says.
    const std::string path = fullPropertyPath(id, kind);
    if (path.empty()) return false;
    const files::Change edit = [key = std::string(key), valueChange](const std::string& current) -> std::optional<std::string> {
        const platform::ini::Snapshot snapshot = platform::ini::fromText(current);
        // The value is read from the text as it stands under the lock, not from a cached snapshot;
        // an absent key gives an empty string.
        const std::optional<std::string> next = valueChange(snapshot.readString(kPropertySection, key, {}));
        if (!next) return std::nullopt;
        return platform::ini::withValues(current, kPropertySection, {{key, *next}});
    };
    return change(path, edit);
}

int ProfileStore::readInt(std::string_view file, std::string_view section, std::string_view key, int fallback) const {
    return ini(profilePath(file)).readInt(section, key, fallback);
}

std::string ProfileStore::readText(std::string_view file, std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    return ini(profilePath(file)).readString(section, key, fallback);
}

bool ProfileStore::writeText(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view value) {
    const files::Change edit = [section = std::string(section), key = std::string(key),
                                value = std::string(value)](const std::string& current) -> std::optional<std::string> {
        return platform::ini::withValues(current, section, {{key, value}});
    };
    // The edit owns copies of section, key and value, because change may queue it and run it after
    // the caller's strings are gone.
    return change(profilePath(file), edit);
}

files::Status ProfileStore::runUnlessQueued(const std::string& fullPath, const WriteWorker::Job& job) {
    // Busy is answered with code 0, the same outcome a held lock gives, so callers handle both
    // cases alike.
    if (whenBusy() != WhenBusy::wait && pendingWrites(fullPath)) return files::Status{files::Outcome::busy, 0};
    return job();
}

bool ProfileStore::change(const std::string& fullPath, files::Change edit, files::IfMissing ifMissing) {
    if (fullPath.empty()) return false;
    // The cached copies go only once the file has changed: while it is held they serve.
    const WriteWorker::Job write = [fullPath, edit, ifMissing] {
        const files::Status done = files::update(fullPath, edit, ifMissing);
        if (done.ok()) {
            // Both caches are dropped only after a successful write, so after a failure readers
            // keep copies that still match the file.
            platform::ini::forget(fullPath);
            forgetCachedFile(fullPath);
        }
        return done;
    };
    const WhenBusy mode = whenBusy();
    const files::Status status = runUnlessQueued(fullPath, write);
    if (status.ok()) {
        sideEffectDone();
        return true;
    }
    if (status.outcome == files::Outcome::busy) {
        // For busy, park throws FileBusy and defer queues the same job and answers true. Wait and
        // fail go on to the report, and fail then throws Unavailable.
        if (mode == WhenBusy::park) throw FileBusy(fullPath);
        if (mode == WhenBusy::defer) {
            worker_.enqueue(fullPath, write);
            return true;
        }
    }
    if (status.outcome == files::Outcome::missing) return false;  // no such id
    failures_.report(fullPath, status);
    // A command that has changed nothing yet fails as a whole rather than answer success.
    if (mode == WhenBusy::park || mode == WhenBusy::fail) throw Unavailable(fullPath);
    // Wait and defer end here with false after the report.
    return false;
}

std::optional<int> ProfileStore::nextNumber(std::string_view file, std::string_view section, std::string_view key) {
    const std::string path = logPath(file);
    // This is the highest number issued for the file, 0 before the first. It is the floor of every
    // raise, so numbers never go back even when the file holds less.
    int& last = lastNumbers_[path];
    int issued = 0;
    const std::string sectionText(section), keyText(key);
    const auto raise = [sectionText, keyText](int floor, int* issuedOut) {
        return [=](const std::string& current) -> std::optional<std::string> {
            const platform::ini::Snapshot snapshot = platform::ini::fromText(current);
            const int stored = snapshot.readInt(sectionText, keyText, 0);
            // Wraps instead of overflowing (after two thousand million numbers).
            const int next = static_cast<int>(static_cast<unsigned>(std::max(stored, floor)) + 1u);
            if (issuedOut) *issuedOut = next;
            return platform::ini::withValues(current, sectionText, {{keyText, std::to_string(next)}});
        };
    };
    const WhenBusy mode = whenBusy();
    const auto edit = raise(last, &issued);
    const files::Status status = runUnlessQueued(path, [&] { return files::update(path, edit); });
    // The ini cache of the counter file is dropped after every attempt, since the update may have
    // changed it.
    platform::ini::forget(path);
    // The written value becomes both the answer and the new floor.
    if (status.ok()) return last = issued;
    // A number can be given from memory only once one was issued for this file, that is, when last
    // is above 0.
    if (status.outcome == files::Outcome::busy && mode != WhenBusy::wait && last > 0) {
        // Issued from memory, so nobody waits; the file is raised to it once free.
        const int next = static_cast<int>(static_cast<unsigned>(last) + 1u);
        // The queued raise uses the same floor, so the file ends at least at the number just
        // given. With last at 45 the answer is 46, and the worker writes max(stored, 45) + 1.
        worker_.enqueue(path, [path, edit = raise(last, nullptr)] { return files::update(path, edit); });
        return last = next;
    }
    if (status.outcome == files::Outcome::busy && mode == WhenBusy::park) throw FileBusy(path);
    // A held lock is not reported, so busy in wait mode, or in defer with no floor, ends in
    // nullopt.
    if (status.outcome != files::Outcome::busy) failures_.report(path, status);
    if (mode == WhenBusy::park || mode == WhenBusy::fail) throw Unavailable(path);
    return std::nullopt;
}

bool ProfileStore::writeOrQueue(const std::string& fullPath, const WriteWorker::Job& job) {
    const files::Status status = runUnlessQueued(fullPath, job);
    if (status.ok()) return true;
    // Unlike change, a record is queued in every mode but wait, including park and fail, and the
    // answer is true.
    if (status.outcome == files::Outcome::busy && whenBusy() != WhenBusy::wait) {
        worker_.enqueue(fullPath, job);
        return true;
    }
    // Every other status is reported and answers false.
    failures_.report(fullPath, status);
    return false;
}

bool ProfileStore::appendRecord(const std::string& fullPath, std::string text) {
    // The job owns its path and text, since it may run later on the worker.
    return writeOrQueue(fullPath, [fullPath, text = std::move(text)] { return files::appendLines(fullPath, text); });
}

bool ProfileStore::writeRecord(const std::string& fullPath, off_t offset, std::string record) {
    return writeOrQueue(fullPath, [fullPath, offset, record = std::move(record)] {
        return files::writeRecord(fullPath, offset, record).status;
    });
}

std::string ProfileStore::registeredLine(std::string_view id, bool includeAgents) const {
    // Only user and agent ids are looked up; groups, parties and unsafe ids give an empty line.
    if (!isPathSafe(id)) return {};
    switch (kindOf(id)) {
    case kUser: return findKey(kUserList, id);
    case kAgent: return includeAgents ? findKey(kAgentList, id) : std::string();
    default: return {};
    }
}

std::string ProfileStore::canonicalId(std::string_view id, bool includeAgents) const {
    return std::string(lineKey(registeredLine(id, includeAgents)));
}

std::vector<std::string> ProfileStore::staffList(std::string_view id) const {
    if (!isPathSafe(id)) return {};
    switch (kindOf(id)) {
    // A group lists its Staff.ini and a party its Member.ini. A user or agent lists itself as
    // given, and an unsafe id gives an empty list.
    case kGroup: return listLines(staffListPath(id));
    case kParty: return listLines(memberListPath(id));
    default: return {std::string(id)};
    }
}

} // namespace nalo::store
