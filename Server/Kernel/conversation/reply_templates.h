#pragma once
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// `tml callId`: a staff member who talks for a group in the call gets the group's reply
// templates as "#tml callId,"text"" lines and an end line "#tml callId,".
void tmlCommand(TalkSession& session, std::string_view arguments);

} // namespace nalo::kernel
