#pragma once
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// Logging in: `user` or `guest`, then `pass`; in multi-server mode the login is
// finished on a new connection with `conkey`.
void userCommand(TalkSession& session, std::string_view arguments);
void guestCommand(TalkSession& session, std::string_view arguments);
void passCommand(TalkSession& session, std::string_view arguments);
void conkeyCommand(TalkSession& session, std::string_view arguments);

// Settings a client asks for right after login.
void setCommand(TalkSession& session, std::string_view arguments);
// The list refresh counter: clients reload their lists when it changes.
void rcCommand(TalkSession& session, std::string_view arguments);

// The password every guest gives.
inline constexpr std::string_view kGuestPassword = "$GuestKey";

} // namespace nalo::kernel
