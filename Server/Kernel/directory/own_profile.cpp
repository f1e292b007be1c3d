#include "Kernel/directory/own_profile.h"

#include "Kernel/core/talk_session.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"

namespace nalo::kernel {

int ownProfileInt(const TalkSession& session, std::string_view key, int fallback) {
    if (session.anonymous) return fallback;
    return profiles().getInt(session.userId, store::kUser, key, fallback);
}

std::string ownProfileText(const TalkSession& session, std::string_view key) {
    if (session.anonymous) return {};
    return profiles().getString(session.userId, store::kUser, key);
}

std::string ownDisplayName(const TalkSession& session, std::string_view viaGroup) {
    if (!session.anonymous) return profiles().displayName(session.userId, store::kUser, viaGroup);
    if (viaGroup.empty()) return {};
    return profiles().getString(viaGroup, store::kGroup, "DefShowStaffHandle");
}

} // namespace nalo::kernel
