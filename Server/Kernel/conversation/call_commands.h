#pragma once
#include <string_view>

namespace nalo::kernel {

class TalkSession;

void callCommand(TalkSession& session, std::string_view arguments);     // call target,subject,nickname
void callexCommand(TalkSession& session, std::string_view arguments);   // callex source,target,group,subject
void ataCommand(TalkSession& session, std::string_view arguments);      // ata id
void ataexCommand(TalkSession& session, std::string_view arguments);    // ataex id
void athCommand(TalkSession& session, std::string_view arguments);      // ath id
void ustCommand(TalkSession& session, std::string_view arguments);      // ust id
void ciCommand(TalkSession& session, std::string_view arguments);       // ci text

} // namespace nalo::kernel
