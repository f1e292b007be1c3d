#pragma once
#include <string>
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// What a session's own property file says (kind 0). A guest has no profile: it gets the
// fallback, and no file is read for it.
int ownProfileInt(const TalkSession& session, std::string_view key, int fallback);
std::string ownProfileText(const TalkSession& session, std::string_view key);

// The name a session shows (kind 0): its nickname unless hidden, or with a via-group the
// staff name that group shows. A guest has no nickname.
std::string ownDisplayName(const TalkSession& session, std::string_view viaGroup = {});

} // namespace nalo::kernel
