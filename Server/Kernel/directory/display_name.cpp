#include "Kernel/directory/profile_store.h"

namespace nalo::kernel::store {
namespace {

// The nickname of a user or agent, empty when hidden.
std::string shownNickname(std::string_view id, int kind) {
    const Properties read = properties(id, kind);
    if (read.number("UserHandleNameOpen", 1) == 0) return {};
    return read.text("UserHandleName");
}

// The name a group shows for one of its staff.
std::string staffName(std::string_view id, int kind, std::string_view group) {
    std::string name;
    if (getInt(group, kGroup, "IsShowStaffHandle", 0) != 0) name = shownNickname(id, kind);
    return name.empty() ? getString(group, kGroup, "DefShowStaffHandle") : name;
}

} // namespace

std::string displayName(std::string_view id, int kind, std::string_view groupContext) {
    if (id.empty()) return {};
    if (!groupContext.empty()) return staffName(id, kind, groupContext);
    if (kind == kUser || kind == kUserAlias) return shownNickname(id, kind);
    return getString(id, kind, "UserName");
}

} // namespace nalo::kernel::store
