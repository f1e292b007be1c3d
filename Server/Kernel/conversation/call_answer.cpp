/*
 * Handles answering and listing a call's participants. An answer is accepted only from a rung
 * session (index above 0) of an unanswered call whose caller is open. Each open participant then
 * gets its line, everyone but caller and answerer is removed, the answerer is recorded and the
 * call marked answered. Finally the target's welcome text and the subject go out as messages. A
 * listing sends one `#ust` line per open participant and an empty closing line.
 */
#include "Kernel/conversation/call_control.h"
#include "Kernel/conversation/call_lines.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/messages.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/own_profile.h"
#include "Store/profile_store.h"
#include "Store/stored_text.h"

namespace nalo::kernel {

void answerCall(TalkSession& session, int callId) {
    Call* call = calls().find(callId);
    const auto index = call ? call->indexOf(session.handle()) : std::nullopt;
    TalkSession* caller = call && !call->participants.empty() ? openParticipantSession(call->participants[0]) : nullptr;
    // Index 0 is the caller, who cannot answer its own call; each failure gets the same Failed
    // reply.
    if (!index || *index == 0 || call->answered || !caller) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    // Copies, not references: the removals below erase from the participant vector.
    const Participant answerer = call->participants[*index];
    const Participant first = call->participants[0];
    const std::string callerLogin = loginLine(callId, first);
    const std::string answererLogin = loginLine(callId, answerer);
    // The answerer gets the target's transport and its own login line first; the caller gets
    // transport 1 and its login first; any other rung session gets noc.
    for (const Participant& participant : call->participants) {
        TalkSession* other = openParticipantSession(participant);
        if (!other) continue;
        if (other == &session)
            other->send(conLine(callId, transportOf(call->targetId, call->targetKind)) + answererLogin + callerLogin);
        else if (other == caller)
            other->send(conLine(callId, 1) + callerLogin + answererLogin);
        else
            other->send(nocLine(callId));
    }
    // Loops over a copy because removeParticipant erases from the list being walked.
    for (const Participant& participant : std::vector<Participant>(call->participants))
        if (participant.session != first.session && participant.session != answerer.session)
            removeParticipant(*call, participant.session);
    call->answererId = session.userId;
    call->answererAddress = session.peerAddress;
    calls().markAnswered(*call);

    const std::string welcome =
        store::decodeStoredText(profiles().getString(call->targetId, call->targetKind, "UserWelcomeMessage1"));
    const std::string subject = call->subject;
    // The welcome text is sent as if the answerer wrote it, and the subject as if the caller did,
    // the latter only while the caller's session is still open.
    if (!welcome.empty()) messageOnBehalfOf(session, callId, welcome);
    if (!subject.empty() && caller->isOpen()) messageOnBehalfOf(*caller, callId, subject);
}

void listParticipants(TalkSession& session, int callId) {
    const Call* call = calls().find(callId);
    if (!call || !call->hasParticipant(session.handle())) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    std::string lines;
    for (const Participant& participant : call->participants)
        if (const TalkSession* member = openParticipantSession(participant))
            lines += format("#ust %d,", callId) + member->userId + "," +
                     quote(ownDisplayName(*member)) + "," + quote(participant.nickname) + "\r\n";
    // The empty `#ust` line closes the list before +OK.
    lines += format("#ust %d,,,\r\n", callId);
    session.send(lines + "+OK\r\n");
}

} // namespace nalo::kernel
