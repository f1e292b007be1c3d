#pragma once
#include "Kernel/core/session_handle.h"

namespace nalo::kernel {

struct Call;
class TalkSession;

// Where a call hands over to features of their own.

// The invitation mail to a called user whose client is a web page (sent when due).
void sendInvitationMail(TalkSession& target, TalkSession& caller, const Call& call);

// An agent was rung: its script takes the call. The script's thread names the agent's
// session and the call by handle and id only, and looks them up on the loop thread.
void startAgentForCall(SessionHandle agent, int callId);

} // namespace nalo::kernel
