#include "Kernel/directory/own_lists.h"

#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/presence.h"
#include "Store/profile_store.h"

#include <algorithm>

namespace nalo::kernel {
namespace {

constexpr std::string_view kContactFile = "Member.ini";
constexpr std::string_view kRefusalFile = "184.ini";
constexpr std::string_view kFollowerFile = "registered.ini";

std::string ownFile(const TalkSession& session, std::string_view file) { return store::userFile(session.userId, file); }

bool lists(const std::vector<std::string>& ids, std::string_view id) {
    return std::any_of(ids.begin(), ids.end(), [id](const std::string& listed) { return equalsIgnoreCase(listed, id); });
}

void addOnce(std::vector<std::string>& ids, const std::string& id) {
    if (!lists(ids, id)) ids.push_back(id);
}

bool removeFirst(std::vector<std::string>& ids, std::string_view id) {
    const auto found =
        std::find_if(ids.begin(), ids.end(), [id](const std::string& listed) { return equalsIgnoreCase(listed, id); });
    if (found == ids.end()) return false;
    ids.erase(found);
    return true;
}

} // namespace

bool addContact(TalkSession& session, const std::string& id) {
    if (session.anonymous) {
        addOnce(session.contactList, id);
        server().noteContactList(session);
        return true;
    }
    if (!profiles().appendKey(ownFile(session, kContactFile), id, id)) return false;
    loadContactList(session);
    profiles().appendKey(store::userFile(id, kFollowerFile), session.userId, session.userId);
    return true;
}

bool removeContact(TalkSession& session, const std::string& id) {
    if (session.anonymous) return removeFirst(session.contactList, id);
    if (!profiles().removeKey(ownFile(session, kContactFile), id)) return false;
    loadContactList(session);
    profiles().removeKey(store::userFile(id, kFollowerFile), session.userId);
    return true;
}

std::vector<std::string> refusalLines(const TalkSession& session) {
    if (session.anonymous) return session.guestRefusals;
    return profiles().listLines(ownFile(session, kRefusalFile));
}

bool sessionRefuses(const TalkSession& session, std::string_view id) {
    if (session.anonymous) return lists(session.guestRefusals, id);
    return storedRefusal(session.userId, id);
}

bool storedRefusal(std::string_view refuserId, std::string_view id) {
    return profiles().containsKey(store::userFile(refuserId, kRefusalFile), id);
}

bool addRefusal(TalkSession& session, const std::string& id) {
    if (!session.anonymous) return profiles().appendKey(ownFile(session, kRefusalFile), id, id);
    addOnce(session.guestRefusals, id);
    return true;
}

bool removeRefusal(TalkSession& session, const std::string& id) {
    if (!session.anonymous) return profiles().removeKey(ownFile(session, kRefusalFile), id);
    return removeFirst(session.guestRefusals, id);
}

std::vector<std::string> followerLines(const TalkSession& session) {
    if (session.anonymous) return {};
    return profiles().listLines(ownFile(session, kFollowerFile));
}

} // namespace nalo::kernel
