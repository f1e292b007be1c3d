/*
 * Implements the participant helpers of a Call: finding a session's slot, joining, leaving and
 * handing over slots, filling the caller fields, and naming a participant. Sessions are reached
 * through the server by handle, so a participant whose session is gone yields null and is skipped.
 * Join and leave go through addParticipant and removeParticipant, which also tell the session,
 * keeping its own call list in step.
 */
#include "Kernel/conversation/call.h"

#include "Kernel/conversation/chat_log.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/own_profile.h"
#include "Store/profile_store.h"

namespace nalo::kernel {

// Linear search; the lowest matching slot wins.
std::optional<std::size_t> Call::indexOf(SessionHandle session) const {
    for (std::size_t i = 0; i < participants.size(); ++i)
        if (participants[i].session == session) return i;
    return std::nullopt;
}

void notifyObservers(const Call& call, CallChange change) {
    for (const auto& observer : call.observers) observer->callChanged(call.id, change);
}

TalkSession* participantSession(const Participant& participant) { return server().session(participant.session); }

TalkSession* openParticipantSession(const Participant& participant) {
    TalkSession* session = participantSession(participant);
    return session && session->isOpen() ? session : nullptr;
}

void addParticipant(Call& call, TalkSession& session, std::string nickname, std::string viaGroup) {
    call.participants.push_back({session.handle(), std::move(nickname), std::move(viaGroup), {}});
    session.joinedCall(call.id);
}

void removeParticipant(Call& call, SessionHandle session) {
    std::erase_if(call.participants, [&](const Participant& p) { return p.session == session; });
    if (TalkSession* left = server().session(session)) left->leftCall(call.id);
    if (call.participants.empty()) writeEndOfCallRecord(call);
}

void handOverParticipant(Call& call, std::size_t index, TalkSession& session) {
    Participant& participant = call.participants.at(index);
    // The old session is told it left before the slot is pointed at the new handle, so only the
    // new one lists this call.
    if (TalkSession* before = participantSession(participant)) before->leftCall(call.id);
    participant.session = session.handle();
    session.joinedCall(call.id);
}

void fillCallerFields(Call& call) {
    // A caller id already set, or no participant, leaves the fields as they are; if participant 0
    // has no live session they stay unset for a later attempt.
    if (!call.callerId.empty() || call.participants.empty()) return;
    const Participant& first = call.participants.front();
    const TalkSession* session = participantSession(first);
    if (!session) return;
    call.callerId = session->userId;
    call.callerAddress = session->peerAddress;
    // The flag is 1 for any nickname, the file marker included, though the marker's text is not
    // kept as the nickname.
    call.nicknameFlag = first.nickname.empty() ? 0 : 1;
    call.callerNickname = first.nickname == kFileMarker ? std::string() : first.nickname;
}

std::string participantName(const Participant& participant) {
    if (!participant.nickname.empty()) return participant.nickname;
    const TalkSession* session = participantSession(participant);
    if (!session) return {};
    // A non-anonymous user reached directly gets the display name cached in the participant; an
    // anonymous one or one reached via a group goes through ownDisplayName with that group.
    if (participant.viaGroup.empty() && !session->anonymous) return participant.displayName.of(profiles(), session->userId);
    return ownDisplayName(*session, participant.viaGroup);
}

} // namespace nalo::kernel
