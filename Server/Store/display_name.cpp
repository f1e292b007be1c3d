#include "Store/profile_store.h"

namespace nalo::store {
namespace {

// The nickname of a user or agent, empty when hidden.
std::string shownNickname(const ProfileStore& store, std::string_view id, int kind) {
    const Properties read = store.properties(id, kind);
    if (read.number("UserHandleNameOpen", 1) == 0) return {};
    return read.text("UserHandleName");
}

// The name a group shows for one of its staff.
std::string staffName(const ProfileStore& store, std::string_view id, int kind, std::string_view group) {
    std::string name;
    if (store.getInt(group, kGroup, "IsShowStaffHandle", 0) != 0) name = shownNickname(store, id, kind);
    return name.empty() ? store.getString(group, kGroup, "DefShowStaffHandle") : name;
}

} // namespace

std::string ProfileStore::displayName(std::string_view id, int kind, std::string_view groupContext) const {
    if (id.empty()) return {};
    if (!groupContext.empty()) return staffName(*this, id, kind, groupContext);
    if (kind == kUser || kind == kUserAlias) return shownNickname(*this, id, kind);
    return getString(id, kind, "UserName");
}

const std::string& KeptDisplayName::of(const ProfileStore& store, std::string_view userId) {
    if (settled_ && userId == userId_ && platform::files::stamp(path_) == stamp_) return name_;
    userId_ = std::string(userId);
    const std::string relative = propertyPath(userId, kUser);
    path_ = relative.empty() ? relative : store.profilePath(relative);
    // The stamp comes first: a change made while the name is read shows at the next use.
    const std::int64_t takenNs = platform::files::wallClockNs();
    stamp_ = path_.empty() ? platform::files::FileStamp() : platform::files::stamp(path_);
    settled_ = stamp_.exists && platform::files::isSettled(stamp_, takenNs);
    name_ = store.displayName(userId, kUser);
    return name_;
}

} // namespace nalo::store
