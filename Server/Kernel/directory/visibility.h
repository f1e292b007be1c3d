#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace nalo::kernel {

class TalkSession;

// Groups (bare ids) listed in Groupinfo.ini that are open and either open to all
// users or list the session's user in their Member.ini; without a session, all.
std::vector<std::string> visibleGroups(const TalkSession* session);
std::vector<std::string> visibleParties(const TalkSession* session);

// Whether a group or party admits the caller: with UserValidation only ids in its
// Member.ini, and never an anonymous session.
bool admitsCaller(std::string_view groupOrPartyId, const TalkSession& caller);

} // namespace nalo::kernel
