#include "Kernel/conversation/call_control.h"
#include "Kernel/conversation/call_lines.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Platform/clock.h"

namespace nalo::kernel {
namespace {

void recordTransfer(Call& customerCall, const Call& transferCall) {
    if (customerCall.transfers.size() >= kMaxTransfers || customerCall.participants.size() < 2) return;
    const Participant& newStaff = customerCall.participants[1];
    const TalkSession* session = participantSession(newStaff);
    customerCall.transfers.push_back({session ? session->userId : std::string(),
                                      session ? session->peerAddress : std::string(), newStaff.viaGroup,
                                      transferCall.logNumber, platform::clock::now()});
}

} // namespace

// D answers the transfer call C2 that B placed from the customer call C1: D takes
// B's place with the customer.
void answerTransfer(TalkSession& session, int callId) {
    Call* transferCall = calls().find(callId);
    const auto answererIndex = transferCall ? transferCall->indexOf(session.handle()) : std::nullopt;
    Call* customerCall = transferCall ? calls().find(transferCall->transferSource) : nullptr;
    TalkSession* staff = answererIndex ? openParticipantSession(transferCall->participants[0]) : nullptr;
    if (!answererIndex || !customerCall || !customerCall->answered || customerCall->participants.empty() || !staff ||
        !openParticipantSession(customerCall->participants[0])) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    const int customerCallId = customerCall->id;
    const std::size_t staffIndex = customerCall->participants[0].session == staff->handle() ? 0 : 1;
    const std::size_t customerIndex = 1 - staffIndex;

    session.send("+OK\r\n");
    if (!transferCall->answered)
        session.send(conLine(callId, transportOf(transferCall->targetId, transferCall->targetKind)));
    if (customerIndex < customerCall->participants.size())
        if (TalkSession* customer = openParticipantSession(customerCall->participants[customerIndex]))
            customer->send(logoutLine(customerCallId, staff->userId));
    if (transferCall->answered && transferCall->participants.size() > 1)
        if (TalkSession* other = openParticipantSession(transferCall->participants[1]))
            other->send(logoutLine(callId, staff->userId));

    staff->send(discLine(customerCallId));
    removeParticipant(*customerCall, staff->handle());
    staff->send(format("#discex %d\r\n", callId));
    removeParticipant(*transferCall, staff->handle());

    const Participant answerer = transferCall->participants[*transferCall->indexOf(session.handle())];
    addParticipant(*customerCall, session, answerer.nickname, answerer.viaGroup);
    fillCallerFields(*customerCall);
    recordTransfer(*customerCall, *transferCall);

    session.send(format("#ataex %d,%d\r\n", callId, customerCallId));
    for (std::size_t i = 0; i < 2 && i < customerCall->participants.size(); ++i)
        if (TalkSession* member = participantSession(customerCall->participants[i])) member->currentCall = customerCallId;

    for (const Participant& left : transferCall->participants)
        if (TalkSession* other = openParticipantSession(left)) other->send(nocLine(callId));
    calls().destroy(callId);

    if (customerCall->participants.size() < 2) return;
    const std::string newStaffLogin = loginLine(customerCallId, customerCall->participants[1]);
    const std::string customerLogin = loginLine(customerCallId, customerCall->participants[0]);
    for (std::size_t i = 0; i < 2; ++i)
        if (TalkSession* member = openParticipantSession(customerCall->participants[i])) member->send(newStaffLogin);
    if (TalkSession* newStaff = openParticipantSession(customerCall->participants[1])) newStaff->send(customerLogin);
}

} // namespace nalo::kernel
