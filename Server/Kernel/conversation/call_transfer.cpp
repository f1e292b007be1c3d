#include "Kernel/conversation/call_control.h"
#include "Kernel/conversation/call_lines.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Platform/clock.h"

namespace nalo::kernel {
namespace {

// Everything a transfer completion relies on, checked before anything changes: D
// answers the transfer call C2 that the requester B placed from the customer call C1.
struct Transfer {
    Call& transferCall;        // C2
    Call& customerCall;        // C1
    TalkSession& requester;    // B: participant 0 of C2
    // B as participant 0 or 1 of C1: the same session, or in multi-server mode B's call
    // connection of C1.
    TalkSession& requesterWithCustomer;
    TalkSession& customer;     // the other one of participants 0 and 1 of C1
    Participant answerer;      // D's record in C2
};

// B as he takes part in the customer call: the session that asked for the transfer.
TalkSession* requesterInCustomerCall(const Call& transferCall, TalkSession& requester) {
    if (transferCall.transferRequester == SessionHandle{}) return &requester;
    TalkSession* asking = server().session(transferCall.transferRequester);
    return asking && asking->isOpen() ? asking : nullptr;
}

// The transfer that the session may take over, or none: C2 must be a transfer call (not
// a party) that rings or connects the session after its requester; C1 must be answered
// and hold the requester and the customer, both connected, and not the session yet.
std::optional<Transfer> transferToTakeOver(const TalkSession& session, int callId) {
    Call* transferCall = calls().find(callId);
    if (!transferCall || transferCall->transferSource == 0 || transferCall->isParty()) return std::nullopt;
    const auto answererIndex = transferCall->indexOf(session.handle());
    if (!answererIndex || *answererIndex == 0) return std::nullopt;
    Call* customerCall = calls().find(transferCall->transferSource);
    if (!customerCall || !customerCall->answered || customerCall->hasParticipant(session.handle()))
        return std::nullopt;
    TalkSession* requester = openParticipantSession(transferCall->participants[0]);
    TalkSession* withCustomer = requester ? requesterInCustomerCall(*transferCall, *requester) : nullptr;
    const auto requesterIndex = withCustomer ? customerCall->indexOf(withCustomer->handle()) : std::nullopt;
    if (!requesterIndex || *requesterIndex > 1 || customerCall->participants.size() < 2) return std::nullopt;
    TalkSession* customer = openParticipantSession(customerCall->participants[1 - *requesterIndex]);
    if (!customer) return std::nullopt;
    return Transfer{*transferCall, *customerCall, *requester, *withCustomer, *customer,
                    transferCall->participants[*answererIndex]};
}

void recordTransfer(Call& customerCall, const Call& transferCall) {
    if (customerCall.transfers.size() >= kMaxTransfers || customerCall.participants.size() < 2) return;
    const Participant& newStaff = customerCall.participants[1];
    const TalkSession* session = participantSession(newStaff);
    customerCall.transfers.push_back({session ? session->userId : std::string(),
                                      session ? session->peerAddress : std::string(), newStaff.viaGroup,
                                      transferCall.logNumber, platform::clock::now()});
}

// The requester leaves both calls; the customer and the transfer call's other side are told.
void releaseRequester(const Transfer& transfer) {
    const int customerCallId = transfer.customerCall.id;
    const int transferCallId = transfer.transferCall.id;
    TalkSession& requester = transfer.requester;
    TalkSession& withCustomer = transfer.requesterWithCustomer;
    transfer.customer.send(logoutLine(customerCallId, withCustomer.userId));
    if (transfer.transferCall.answered)
        if (TalkSession* other = openParticipantSession(transfer.transferCall.participants[1]))
            other->send(logoutLine(transferCallId, requester.userId));
    withCustomer.send(discLine(customerCallId));
    removeParticipant(transfer.customerCall, withCustomer.handle());
    requester.send(format("#discex %d\r\n", transferCallId));
    removeParticipant(transfer.transferCall, requester.handle());
}

// Participants 0 and 1 of the customer call learn who is with them now.
void introduceNewStaff(const Call& customerCall) {
    const std::string newStaffLogin = loginLine(customerCall.id, customerCall.participants[1]);
    const std::string customerLogin = loginLine(customerCall.id, customerCall.participants[0]);
    for (std::size_t i = 0; i < 2; ++i)
        if (TalkSession* member = openParticipantSession(customerCall.participants[i])) member->send(newStaffLogin);
    if (TalkSession* newStaff = openParticipantSession(customerCall.participants[1])) newStaff->send(customerLogin);
}

} // namespace

// D answers the transfer call C2 that B placed from the customer call C1: D takes
// B's place with the customer.
void answerTransfer(TalkSession& session, int callId) {
    const std::optional<Transfer> transfer = transferToTakeOver(session, callId);
    if (!transfer) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    Call& transferCall = transfer->transferCall;
    Call& customerCall = transfer->customerCall;
    const int customerCallId = customerCall.id;

    session.send("+OK\r\n");
    if (!transferCall.answered)
        session.send(conLine(callId, transportOf(transferCall.targetId, transferCall.targetKind)));
    releaseRequester(*transfer);

    addParticipant(customerCall, session, transfer->answerer.nickname, transfer->answerer.viaGroup);
    fillCallerFields(customerCall);
    recordTransfer(customerCall, transferCall);

    session.send(format("#ataex %d,%d\r\n", callId, customerCallId));
    for (std::size_t i = 0; i < 2; ++i)
        if (TalkSession* member = participantSession(customerCall.participants[i])) member->currentCall = customerCallId;

    for (const Participant& left : transferCall.participants)
        if (TalkSession* other = openParticipantSession(left)) other->send(nocLine(callId));
    calls().destroy(callId);

    if (const Call* transferred = calls().find(customerCallId)) introduceNewStaff(*transferred);
}

} // namespace nalo::kernel
