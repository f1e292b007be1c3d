#include "Kernel/directory/visibility.h"

#include "Kernel/core/talk_session.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"

namespace nalo::kernel {

using namespace store;
namespace {

// The id of a listed group or party: the bare id from its list with its suffix.
std::string suffixed(std::string_view bare, IdKind kind) {
    return std::string(bare) + (kind == kGroup ? '/' : '@');
}

// A guest is never a member.
bool isMember(std::string_view id, const TalkSession& session) {
    return !session.anonymous && profiles().containsKey(memberListPath(id), session.userId);
}

bool isVisibleTo(const std::string& id, const TalkSession& session) {
    if (profiles().getInt(id, 0, "Open", 1) == 0) return false;
    return profiles().getInt(id, 0, "OpenAllUser", 1) != 0 || isMember(id, session);
}

// The bare ids listed in `listFile` that the session may see, in file order.
std::vector<std::string> visibleIn(const char* listFile, IdKind kind, const TalkSession* session) {
    std::vector<std::string> visible;
    for (std::string& bare : profiles().listLines(listFile)) {
        const std::string id = suffixed(bare, kind);
        // An entry that cannot name a folder is no group or party.
        if (!isPathSafe(id) || kindOf(id) != kind) continue;
        if (!session || isVisibleTo(id, *session)) visible.push_back(std::move(bare));
    }
    return visible;
}

} // namespace

std::vector<std::string> visibleGroups(const TalkSession* session) { return visibleIn(kGroupList, kGroup, session); }

std::vector<std::string> visibleParties(const TalkSession* session) { return visibleIn(kPartyList, kParty, session); }

bool admitsCaller(std::string_view groupOrPartyId, const TalkSession& caller) {
    if (!isPathSafe(groupOrPartyId)) return false;
    if (profiles().getInt(groupOrPartyId, 0, "UserValidation", 0) == 0) return true;
    return isMember(groupOrPartyId, caller);
}

} // namespace nalo::kernel
