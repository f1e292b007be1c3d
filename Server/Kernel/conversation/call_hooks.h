#pragma once

namespace nalo::kernel {

struct Call;
class TalkSession;

// Where a call hands over to features of their own.

// The invitation mail to a called user whose client is a web page (sent when due).
void sendInvitationMail(TalkSession& target, TalkSession& caller, const Call& call);

// An agent was rung: its script takes the call.
void startAgentForCall(TalkSession& agent, Call& call);

} // namespace nalo::kernel
