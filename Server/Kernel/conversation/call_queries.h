#pragma once
#include <string_view>

namespace nalo::kernel {

class TalkSession;

// What the directory asks of the calls in progress.

// Whether the call with this id exists and the session takes part in it.
bool takesPartInCall(const TalkSession& session, int callId);

// The number of people in a party's call now.
int partyParticipants(std::string_view partyId);

// The other participant of the session's call: participant 1 for participant 0, else
// participant 0; nullptr when the call or that participant's open session is missing.
const TalkSession* otherParticipant(const TalkSession& session, int callId);

// Hangs up every call the session takes part in (logout, disconnection).
void leaveAllCalls(TalkSession& session);

} // namespace nalo::kernel
