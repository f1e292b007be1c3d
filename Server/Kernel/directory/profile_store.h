#pragma once
#include "Kernel/directory/profile_ids.h"
#include "Platform/ini.h"

#include <string>
#include <string_view>
#include <vector>

namespace nalo::kernel {
class TalkSession;
}

// The profile store: users, groups, parties and agents with their property files and
// lists under the profile folder. Command handlers reach files only through here.
// An id that is not path-safe is unknown: reads give defaults, writes fail.
namespace nalo::kernel::store {

inline constexpr const char* kUserList = "User/UserInfo.ini";
inline constexpr const char* kGroupList = "Group/Groupinfo.ini";
inline constexpr const char* kPartyList = "Party/PartyInfo.ini";
inline constexpr const char* kAgentList = "Agent/AgentInfo.ini";

// Paths relative to the profile folder; empty for an unsafe or empty id.
// The suffix wins over `kind`; without a suffix `kind` chooses the folder.
std::string propertyPath(std::string_view id, int kind);
std::string memberListPath(std::string_view id);        // Group/<g>/, Party/<p>/, Agent/<bare>/ or User/<id>/Member.ini
std::string staffListPath(std::string_view id);         // Group/<g>/Staff.ini; empty for other ids
std::string userFile(std::string_view userId, std::string_view file);  // User/<id>/<file>

// One read of an id's property file, for taking several keys of the same content.
class Properties {
public:
    explicit Properties(platform::ini::Snapshot snapshot) : snapshot_(std::move(snapshot)) {}
    std::string text(std::string_view key, std::string_view fallback = {}) const;
    int number(std::string_view key, int fallback) const;

private:
    platform::ini::Snapshot snapshot_;
};
Properties properties(std::string_view id, int kind);

// Property files: section [UserInfo] of the id's Property.ini.
std::string getString(std::string_view id, int kind, std::string_view key, std::string_view fallback = {});
int getInt(std::string_view id, int kind, std::string_view key, int fallback);
bool setString(std::string_view id, int kind, std::string_view key, std::string_view value);
bool setInt(std::string_view id, int kind, std::string_view key, int value);
// Several keys in one rewrite of the property file.
bool setStrings(std::string_view id, int kind, std::initializer_list<platform::ini::KeyValue> values);

// The registered-user line of a user id (User/UserInfo.ini), or with `includeAgents`
// the Agent/AgentInfo.ini line of an agent id; empty when unknown.
std::string registeredLine(std::string_view id, bool includeAgents);
// The canonical spelling of a registered id: the key of its line; empty when unknown.
std::string canonicalId(std::string_view id, bool includeAgents);

// A group's staff; a party's members; any other id is its own staff.
std::vector<std::string> staffList(std::string_view id);

// The name shown for an id: with a group context, the staff name that group shows;
// kind other than 0: the UserName of a group or party; kind 0: the nickname unless hidden.
std::string displayName(std::string_view id, int kind, std::string_view groupContext = {});

// A user's display name (kind 0, no group context) kept with the stamp its property file
// had when it was read: while the file stays as it was, taking the name again costs one
// stat instead of a read of the file.
class KeptDisplayName {
public:
    const std::string& of(std::string_view userId);

private:
    std::string userId_;
    std::string path_;
    platform::files::FileStamp stamp_;
    bool settled_ = false;
    std::string name_;
};

// Groups (bare ids) listed in Groupinfo.ini that are open and either open to all
// users or list the session's user in their Member.ini; without a session, all.
std::vector<std::string> visibleGroups(const TalkSession* session);
std::vector<std::string> visibleParties(const TalkSession* session);

// Whether a group or party admits the caller: with UserValidation only ids in its
// Member.ini, and never an anonymous session.
bool admitsCaller(std::string_view groupOrPartyId, const TalkSession& caller);

// Writes the number of registered users to [Monitor] User.
void writeUserCount();

} // namespace nalo::kernel::store
