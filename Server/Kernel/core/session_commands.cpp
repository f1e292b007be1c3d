/*
 * Carries out the quit command: sends a farewell line, then closes the session.
 */
#include "Kernel/core/session_commands.h"

#include "Kernel/core/talk_session.h"

namespace nalo::kernel {

void quitCommand(TalkSession& session, std::string_view) {
    session.send("+OK Bye NALO Talk Server.\r\n");
    session.close();
}

} // namespace nalo::kernel
