#include "Kernel/core/guest_names.h"

#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"

#include <string>

namespace nalo::kernel {
namespace {

bool isKindCharacter(char c) { return c == '/' || c == '@' || c == '#'; }

// A name that would read as the id of a group, party or agent. A one-byte name has no
// kind of its own, and the last byte of a double-byte character is no kind character.
bool endsInKindCharacter(std::string_view name) {
    if (name.size() == 1) return isKindCharacter(name.front());
    return store::kindOf(name) != store::kUser;
}

// Group and party lists hold bare ids, the agent list whole ones.
bool namesSomebodyListed(std::string_view name) {
    return !profiles().registeredLine(name, false).empty() || profiles().containsKey(store::kGroupList, name) ||
           profiles().containsKey(store::kPartyList, name) ||
           profiles().containsKey(store::kAgentList, std::string(name) + '#');
}

// Other sessions receive the name inside comma-separated fields.
bool splitsFields(std::string_view name) { return name.find_first_of(",\"") != std::string_view::npos; }

} // namespace

bool isAllowedGuestName(std::string_view name) {
    return store::isPathSafe(name) && !splitsFields(name) && !endsInKindCharacter(name) && !namesSomebodyListed(name);
}

} // namespace nalo::kernel
