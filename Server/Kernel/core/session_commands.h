#pragma once
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// `quit`, `logoff`, `exit`: says goodbye and closes the session, in any phase.
void quitCommand(TalkSession& session, std::string_view arguments);

} // namespace nalo::kernel
