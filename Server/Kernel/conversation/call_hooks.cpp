#include "Kernel/conversation/call_hooks.h"

namespace nalo::kernel {

// Invitation mail is not sent yet.
void sendInvitationMail(TalkSession&, TalkSession&, const Call&) {}

// Agent scripts do not run yet: a rung agent stays silent until the call times out.
void startAgentForCall(SessionHandle, int) {}

} // namespace nalo::kernel
