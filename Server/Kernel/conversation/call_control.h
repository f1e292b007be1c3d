#pragma once
#include <cstdint>
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// Answering, hanging up and transferring calls, and what the participants learn.

// `ata`: a rung session answers.
void answerCall(TalkSession& session, int callId);
// `ath` (also logout, disconnection and the calling time-out): the session leaves the
// call. Returns false when the call or the session's part in it is missing.
bool hangUp(TalkSession& session, int callId);
// `ataex`: the answerer of a transfer call takes the customer over.
void answerTransfer(TalkSession& session, int callId);
// `ust`: the participants of a call.
void listParticipants(TalkSession& session, int callId);

// The calling time-out job of the tick: ringing calls past their deadline are hung up
// for their caller.
void hangUpUnansweredCalls(std::uint32_t tick);

} // namespace nalo::kernel
