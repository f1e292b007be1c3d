#pragma once
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// Presence and the lists of a logged-in user.
void stateCommand(TalkSession& session, std::string_view arguments);    // state code,text
void listCommand(TalkSession& session, std::string_view arguments);     // ls n
void addUserCommand(TalkSession& session, std::string_view arguments);  // adduser id
void delUserCommand(TalkSession& session, std::string_view arguments);  // deluser id
void followersCommand(TalkSession& session, std::string_view arguments);  // lf n
void refusalsCommand(TalkSession& session, std::string_view arguments);   // get184
void addRefusalCommand(TalkSession& session, std::string_view arguments); // add184 id
void delRefusalCommand(TalkSession& session, std::string_view arguments); // del184 id
void transferListCommand(TalkSession& session, std::string_view arguments);  // sl n

// `adduser` and `deluser` with the id given, replies included; true when they succeeded.
bool addUser(TalkSession& session, std::string_view id);
bool delUser(TalkSession& session, std::string_view id);

} // namespace nalo::kernel
