/*
 * Passes call hand-offs on unchanged: invitation mails to mailInvitation, rung agents to
 * agent::startAgent.
 */
#include "Kernel/conversation/call_hooks.h"

#include "Kernel/agent/agent_runtime.h"
#include "Kernel/directory/invitation_mail.h"

namespace nalo::kernel {

void sendInvitationMail(TalkSession& target, TalkSession& caller, const Call& call) {
    mailInvitation(target, caller, call);
}

void startAgentForCall(SessionHandle agent, int callId) { agent::startAgent(agent, callId); }

} // namespace nalo::kernel
