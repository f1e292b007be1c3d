#include "Kernel/conversation/call_hooks.h"

#include "Kernel/agent/agent_runtime.h"

namespace nalo::kernel {

// Invitation mail is not sent yet.
void sendInvitationMail(TalkSession&, TalkSession&, const Call&) {}

void startAgentForCall(SessionHandle agent, int callId) { agent::startAgent(agent, callId); }

} // namespace nalo::kernel
