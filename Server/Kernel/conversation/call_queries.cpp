/*
 * Answers questions about the calls in progress by looking each call up in the shared call table,
 * by id or by party, without walking the table.
 */
#include "Kernel/conversation/call_queries.h"

#include "Kernel/conversation/call_table.h"
#include "Kernel/core/talk_session.h"

namespace nalo::kernel {

bool takesPartInCall(const TalkSession& session, int callId) {
    const Call* call = calls().find(callId);
    return call && call->hasParticipant(session.handle());
}

int partyParticipants(std::string_view partyId) {
    const Call* call = calls().findPartyCall(partyId);
    // No running call for the party counts as 0 people.
    return call ? static_cast<int>(call->participants.size()) : 0;
}

const TalkSession* otherParticipant(const TalkSession& session, int callId) {
    const Call* call = calls().find(callId);
    const auto index = call ? call->indexOf(session.handle()) : std::nullopt;
    if (!index) return nullptr;
    // Only the first two participants pair up: a session at index 1 gets participant 0, and one at
    // index 0 or at 2 and above gets participant 1.
    const std::size_t other = *index == 0 ? 1 : 0;
    return other < call->participants.size() ? openParticipantSession(call->participants[other]) : nullptr;
}

} // namespace nalo::kernel
