/*
 * Maps ids of users, groups, parties and agents to paths under the profile folder. It reads and
 * writes the [UserInfo] section of their property files. Every property access goes through
 * withRememberedPath, keyed by kind and id. That call supplies the full path and tells writes
 * whether the path was remembered. An empty path, from an unsafe id or an out-of-range kind, gives
 * reads an empty snapshot and makes writes fail. Registered ids are looked up in the list file of
 * their kind, and the number of registered users is written to the settings.
 */
#include "Kernel/directory/profile_store.h"

#include "Kernel/core/settings.h"
#include "Kernel/directory/list_file.h"
#include "Kernel/directory/remembered_paths.h"
#include "Platform/ini.h"

#include <array>

namespace nalo::kernel::store {
namespace {

constexpr std::string_view kPropertySection = "UserInfo";

// Folder of each kind number; an agent's folder is named by its whole id.
constexpr std::array<std::string_view, 5> kKindFolders = {"User/", "User/", "Group/", "Party/", "Agent/"};

// Example: "Group/", "g1" and "Staff.ini" give "Group/g1/Staff.ini".
std::string fileIn(std::string_view folder, std::string_view name, std::string_view file) {
    std::string path(folder);
    return path.append(name).append("/").append(file);
}

// The name of the id's folder below the folder of `kind`: the bare id, but an agent's
// whole id.
std::string_view folderName(std::string_view id, int kind) { return kind == kAgent ? id : bareId(id); }

std::string fullPropertyPath(std::string_view id, int kind) {
    const std::string relative = propertyPath(id, kind);
    // An empty relative path stays empty, so an unknown id never becomes a path under the profile
    // folder.
    return relative.empty() ? relative : settings::profilePath(relative);
}

// The key of an id's property file among the remembered paths: cheaper to build than
// the file's relative path.
std::string propertyKey(std::string_view id, int kind) {
    // One character for the kind, then the id: kind 2 and "abc" give "2abc", so the same id under
    // two kinds keeps two entries.
    std::string key(1, static_cast<char>('0' + kind));
    return key.append(id);
}

} // namespace

std::string propertyPath(std::string_view id, int kind) {
    if (!isPathSafe(id)) return {};
    const IdKind byId = kindOf(id);
    // Only a user id lets the caller's kind choose the folder; for any other id, the kind read
    // from the id wins.
    const int chosen = byId == kUser ? kind : byId;
    // A kind outside the folder table gives an empty path, hence default reads and failed writes.
    if (chosen < 0 || chosen >= static_cast<int>(kKindFolders.size())) return {};
    return fileIn(kKindFolders[chosen], folderName(id, chosen), "Property.ini");
}

std::string memberListPath(std::string_view id) {
    if (!isPathSafe(id)) return {};
    // An agent's member list lies in the folder of its bare id.
    return fileIn(kKindFolders[kindOf(id)], bareId(id), "Member.ini");
}

std::string staffListPath(std::string_view id) {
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

Properties properties(std::string_view id, int kind) {
    // An empty path yields an empty snapshot, so every read from it gives its fallback.
    auto snapshot = withRememberedPath(
        propertyKey(id, kind), [&] { return fullPropertyPath(id, kind); },
        [](const std::string& path, bool) { return path.empty() ? platform::ini::Snapshot() : platform::ini::load(path); });
    return Properties(std::move(snapshot));
}

std::string getString(std::string_view id, int kind, std::string_view key, std::string_view fallback) {
    // Each call loads the file anew; to read several keys of one id, take properties() once.
    return properties(id, kind).text(key, fallback);
}

int getInt(std::string_view id, int kind, std::string_view key, int fallback) {
    return properties(id, kind).number(key, fallback);
}

bool setString(std::string_view id, int kind, std::string_view key, std::string_view value) {
    return setStrings(id, kind, {{key, value}});
}

bool setStrings(std::string_view id, int kind, std::initializer_list<platform::ini::KeyValue> values) {
    return withRememberedPath(
        propertyKey(id, kind), [&] { return fullPropertyPath(id, kind); },
        [&](const std::string& path, bool remembered) {
            // When the path was remembered, a missing file makes the write fail instead of being
            // created; otherwise the write may create the file.
            const auto ifMissing = remembered ? platform::files::IfMissing::fail : platform::files::IfMissing::create;
            return !path.empty() && platform::ini::writeStrings(path, kPropertySection, values, ifMissing);
        });
}

bool setInt(std::string_view id, int kind, std::string_view key, int value) {
    // Stored as decimal text, which getInt reads back from the same section.
    return setString(id, kind, key, std::to_string(value));
}

std::string registeredLine(std::string_view id, bool includeAgents) {
    if (!isPathSafe(id)) return {};
    switch (kindOf(id)) {
    // A user id is looked up only in User/UserInfo.ini; groups and parties never have a registered
    // line.
    case kUser: return findKey(kUserList, id);
    case kAgent: return includeAgents ? findKey(kAgentList, id) : std::string();
    default: return {};
    }
}

std::string canonicalId(std::string_view id, bool includeAgents) {
    // The key of the stored line, so a differently spelled id resolves to the stored spelling.
    return std::string(lineKey(registeredLine(id, includeAgents)));
}

std::vector<std::string> staffList(std::string_view id) {
    if (!isPathSafe(id)) return {};
    switch (kindOf(id)) {
    case kGroup: return listLines(staffListPath(id));
    case kParty: return listLines(memberListPath(id));
    default: return {std::string(id)};
    }
}

void writeUserCount() {
    // The count is the number of lines in the user list, taken fresh on each call.
    settings::writeInt("Monitor", "User", static_cast<int>(countLines(kUserList)));
}

} // namespace nalo::kernel::store
