#include "Kernel/directory/automation_handlers.h"

#include "Kernel/core/talk_session.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/contact_commands.h"
#include "Kernel/directory/presence.h"
#include "Store/profile_store.h"

#include <string>

// Another user's contact list, changed for a web page: through the owner's session when
// the owner is logged in (it gets the command's replies and reloads its list), else in
// the owner's files.
namespace nalo::kernel::automation {
namespace {

constexpr std::string_view kContactFile = "Member.ini";
constexpr std::string_view kFollowerFile = "registered.ini";

struct ContactChange {
    std::string contact;  // canonical id of a registered user or agent
    std::string owner;    // canonical id of a registered user
    bool known() const { return !contact.empty() && !owner.empty(); }
};

ContactChange contactChange(const Arguments& in) {
    return {profiles().canonicalId(in.text(1), true), profiles().canonicalId(in.text(2), false)};
}

// The owner's own logged-in session: a guest of the same name is not the owner.
TalkSession* ownerSession(const std::string& owner) {
    TalkSession* session = findLoggedInSession(owner);
    return session && !session->anonymous && !session->isAgent() ? session : nullptr;
}

bool addInFiles(const ContactChange& change) {
    if (!profiles().appendKey(store::userFile(change.owner, kContactFile), change.contact, change.contact)) return false;
    profiles().appendKey(store::userFile(change.contact, kFollowerFile), change.owner, change.owner);
    return true;
}

bool removeInFiles(const ContactChange& change) {
    if (!profiles().removeKey(store::userFile(change.owner, kContactFile), change.contact)) return false;
    profiles().removeKey(store::userFile(change.contact, kFollowerFile), change.owner);
    return true;
}

} // namespace

int addToContacts(const Arguments& in, const Output&) {
    const ContactChange change = contactChange(in);
    if (!change.known()) return 0;
    TalkSession* owner = ownerSession(change.owner);
    return (owner ? addUser(*owner, change.contact) : addInFiles(change)) ? 1 : 0;
}

int removeFromContacts(const Arguments& in, const Output&) {
    const ContactChange change = contactChange(in);
    if (!change.known()) return 0;
    TalkSession* owner = ownerSession(change.owner);
    return (owner ? delUser(*owner, change.contact) : removeInFiles(change)) ? 1 : 0;
}

} // namespace nalo::kernel::automation
