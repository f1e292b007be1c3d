/*
 * Automation handlers for groups and parties. Argument 1 is the group or party id. The group
 * helpers turn that id into a member or staff list path only when it names a group. An empty path
 * makes each query answer 0 and each change do nothing. Argument 2 must also pass isListableId, so
 * that a written line reads back as that id.
 */
#include "Kernel/directory/automation_handlers.h"

#include "Kernel/conversation/call_queries.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/automation_ids.h"
#include "Store/profile_store.h"

#include <string>

namespace nalo::kernel::automation {
namespace {

// The member or staff list of the group in argument 1; empty when it names no group.
std::string groupMemberList(const Arguments& in) {
    return store::kindOf(in.text(1)) == store::kGroup ? store::memberListPath(in.text(1)) : std::string();
}
std::string groupStaffList(const Arguments& in) {
    return store::kindOf(in.text(1)) == store::kGroup ? store::staffListPath(in.text(1)) : std::string();
}

// Gives 1 only when the path is set, the id is listable and the store finds that id as a key in
// the list; any failed check gives 0.
int listsId(const std::string& list, std::string_view id) {
    return !list.empty() && isListableId(id) && profiles().containsKey(list, id) ? 1 : 0;
}

// Counts the list's lines as its entries. A non-group gives 0 without reading the store.
int entries(const std::string& list) { return list.empty() ? 0 : static_cast<int>(profiles().countLines(list)); }

// State non-zero adds the id to the list, zero removes it; the list operation's flag.
int setListed(const std::string& list, std::string_view id, int state) {
    if (list.empty() || !isListableId(id)) return 0;
    // Appends the id as both key and whole line, so the new line is exactly the id.
    const bool done = state != 0 ? profiles().appendKey(list, id, id) : profiles().removeKey(list, id);
    return done ? 1 : 0;
}

} // namespace

int partyPeople(const Arguments& in, const Output&) {
    // Gives the head count for a party id, and 0 for an id of any other kind.
    return store::kindOf(in.text(1)) == store::kParty ? partyParticipants(in.text(1)) : 0;
}

int partyName(const Arguments& in, const Output& out) {
    out.set(profiles().displayName(in.text(1), store::kParty));
    return 1;
}

int isGroupMember(const Arguments& in, const Output&) { return listsId(groupMemberList(in), in.text(2)); }
int isGroupStaff(const Arguments& in, const Output&) { return listsId(groupStaffList(in), in.text(2)); }
int groupMemberCount(const Arguments& in, const Output&) { return entries(groupMemberList(in)); }
int groupStaffCount(const Arguments& in, const Output&) { return entries(groupStaffList(in)); }

int setGroupMember(const Arguments& in, const Output&) {
    return setListed(store::memberListPath(in.text(1)), in.text(2), in.number(3));
}

int setGroupStaff(const Arguments& in, const Output&) {
    return setListed(groupStaffList(in), in.text(2), in.number(3));
}

int groupName(const Arguments& in, const Output& out) {
    out.set(profiles().displayName(in.text(1), store::kGroup));
    return 1;
}

} // namespace nalo::kernel::automation
