#include "Kernel/conversation/call_control.h"
#include "Kernel/conversation/call_lines.h"
#include "Kernel/conversation/call_queries.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/conversation/messages.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/event_log.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/directory/presence.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Store/stored_text.h"
#include "Platform/clock.h"

#include <algorithm>

namespace nalo::kernel {
namespace {

// Whether the other participant stays in the call while the session leaves it.
bool staysInCall(const Call& call, bool leaverIsCaller) {
    if (call.answered) return call.isParty();
    // One rung staff member declining leaves the others ringing.
    return call.isGroup() && !leaverIsCaller && call.participants.size() > 2;
}

void endCall(Call& call) {
    if (call.isParty()) {
        const std::string party = call.targetId;
        if (call.participants.empty()) calls().destroy(call.id);
        broadcastPartyPresence(party);
    } else if (!call.isGroup() || call.participants.empty()) {
        calls().destroy(call.id);
    }
}

} // namespace

bool hangUp(TalkSession& session, int callId) {
    Call* call = calls().find(callId);
    const auto index = call ? call->indexOf(session.handle()) : std::nullopt;
    if (!index) return false;
    const bool leaverIsCaller = *index == 0;
    const std::string logout = logoutLine(callId, session.userId);
    const std::vector<Participant> others = call->participants;
    for (const Participant& participant : others) {
        if (participant.session == session.handle()) continue;
        TalkSession* other = openParticipantSession(participant);
        if (!other) continue;
        if (call->answered) other->send(logout);
        if (staysInCall(*call, leaverIsCaller)) continue;
        other->send(call->answered ? discLine(callId) : nocLine(callId));
        removeParticipant(*call, participant.session);
    }
    removeParticipant(*call, session.handle());
    session.send("+OK\r\n" + discLine(callId));
    if (session.currentCall == callId) session.currentCall = 0;
    endCall(*call);
    return true;
}

// A call connection takes part only in the call it was opened for (or the customer call
// it took over by a transfer), so it too leaves every call it is in: its current call
// number may name a transfer call it placed meanwhile, in which another connection
// stands for it.
void leaveAllCalls(TalkSession& session) {
    const std::vector<int> callIds = session.callIds();  // a copy: each hang-up changes it
    for (const int callId : callIds) hangUp(session, callId);
}

void hangUpUnansweredCalls(std::uint32_t) {
    const std::time_t now = platform::clock::now();
    for (const int callId : calls().ringingCallIds()) {
        Call* call = calls().find(callId);
        if (!call || call->answered || call->ringingDeadline >= now) continue;
        if (call->participants.empty()) {
            // Placed in multi-server mode, but no call connection came for it.
            calls().destroy(callId);
            continue;
        }
        TalkSession* caller = participantSession(call->participants[0]);
        if (!caller) continue;
        writeEvent(EventCode::CallTimedOut, call->callerId, call->targetId);
        const std::string text =
            store::decodeStoredText(profiles().getString(call->targetId, call->targetKind, "UserWelcomeMessage0"));
        if (!text.empty()) sendSystemText(*call, *caller, text);
        hangUp(*caller, callId);
    }
}

} // namespace nalo::kernel
