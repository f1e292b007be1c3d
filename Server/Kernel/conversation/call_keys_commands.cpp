#include "Kernel/conversation/call_keys_commands.h"

#include "Kernel/conversation/call_keys.h"
#include "Kernel/conversation/call_setup.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/presence.h"
#include "Store/profile_store.h"

namespace nalo::kernel {
namespace {

// Only a connection that has not logged in becomes a call connection: a logged-in one
// would drop its login without logging out.
bool mayPresentKey(const TalkSession& session) { return session.phase == Phase::Greeted; }

void refuse(TalkSession& session) { sendError(session, ErrorCode::Failed); }

// From now on the connection carries the call for the key holder's user.
void becomeCallConnection(TalkSession& connection, const TalkSession& holder, int callId) {
    connection.userId = holder.userId;
    connection.anonymous = holder.anonymous;
    connection.currentCall = callId;
    connection.phase = Phase::JoinedByKey;
    server().noteUserId(connection);
}

std::string ringkeyLine(const Call& call, std::string_view key) {
    return keyLineHead("#ringkey", call.id, key) + "," + call.callerId + "," + call.targetId + ",\"\"," +
           quote(call.subject) + "\r\n";
}

// Each logged-in session of the ring list, other than the caller's own, is rung with a
// key of its own. Refusal lists, call limits and service hours are not consulted here,
// and no agent is started: the caller was admitted when the call was placed.
void ringWithKeys(Call& call, const TalkSession& callerLogin) {
    for (const std::string& id : profiles().staffList(call.targetId)) {
        TalkSession* rung = findLoggedInSession(id);
        if (!rung || !rung->isOpen() || rung == &callerLogin || call.hasParticipant(rung->handle())) continue;
        const std::optional<std::uint64_t> secret = drawCallKeySecret();
        if (!secret) continue;
        addParticipant(call, *rung, {}, {});
        rung->send(ringkeyLine(call, issueCallKey(*rung, call, *secret)));
    }
}

// A transfer call placed over a call connection, ready to ring its target: the target
// has a logged-in session, the source call is answered and holds the requester and a
// connected customer.
struct TransferToRing {
    Call& transferCall;
    TalkSession& target;
    const TalkSession& customer;
    std::string customerNickname;
};

std::optional<TransferToRing> transferToRing(const TalkSession& requester, int callId) {
    Call* transferCall = calls().find(callId);
    if (!transferCall || transferCall->transferSource == 0) return std::nullopt;
    TalkSession* target = findLoggedInSession(transferCall->targetId);
    const Call* source = calls().find(transferCall->transferSource);
    if (!target || !source || !source->answered) return std::nullopt;
    const auto requesterIndex = source->indexOf(requester.handle());
    if (!requesterIndex) return std::nullopt;
    const std::size_t customerIndex = *requesterIndex == 1 ? 0 : 1;
    if (customerIndex >= source->participants.size()) return std::nullopt;
    const Participant& customerEntry = source->participants[customerIndex];
    const TalkSession* customer = openParticipantSession(customerEntry);
    if (!customer) return std::nullopt;
    return TransferToRing{*transferCall, *target, *customer, customerEntry.nickname};
}

std::string ringexkeyLine(const TransferToRing& transfer, const TalkSession& requester, std::string_view key) {
    const Call& call = transfer.transferCall;
    return keyLineHead("#ringexkey", call.id, key) + "," + requester.userId + "," + call.targetId + "," +
           transfer.customer.userId + "," + quote(transfer.customerNickname) + "," + quote(call.subject) + "\r\n";
}

} // namespace

// The caller's new connection takes its place in the call it placed, and the call goes
// on as a call placed on this connection would: a party is joined, anything else rung.
void callkeyCommand(TalkSession& session, std::string_view arguments) {
    const std::string key = fieldAt(arguments, 0);
    TalkSession* holder = mayPresentKey(session) ? keySlotSession(session, key, {Phase::LoggedIn}) : nullptr;
    const int callId = holder ? static_cast<int>(holder->currentCall) : 0;
    Call* call = holder && holdsCallKey(*holder, callId, key) ? calls().find(callId) : nullptr;
    if (!call) {
        refuse(session);
        return;
    }
    consumeCallKey(*holder, callId);
    session.send(format("+OK %d\r\n", callId));
    becomeCallConnection(session, *holder, callId);
    addParticipant(*call, session, {}, {});
    fillCallerFields(*call);
    if ((call->isGroup() || call->isParty()) && !admittedByMemberList(*call, session)) return;
    if (call->isParty()) {
        // Only the party call's first member brings its subject along.
        const std::string subject = call->participants.size() == 1 ? call->subject : std::string();
        joinParty(*call, session, subject);
        return;
    }
    ringWithKeys(*call, *holder);
}

// The transfer's requester, over a new connection, joins the transfer call it placed and
// the target is rung with a key.
void callexkeyCommand(TalkSession& session, std::string_view arguments) {
    const std::string key = fieldAt(arguments, 0);
    TalkSession* holder =
        mayPresentKey(session) ? keySlotSession(session, key, {Phase::JoinedByKey, Phase::LoggedIn}) : nullptr;
    const int callId = holder ? static_cast<int>(holder->currentCall) : 0;
    const bool keyHeld = holder && holdsCallKey(*holder, callId, key);
    const std::optional<TransferToRing> transfer = keyHeld ? transferToRing(*holder, callId) : std::nullopt;
    const std::optional<std::uint64_t> secret = transfer ? drawCallKeySecret() : std::nullopt;
    if (!secret) {
        refuse(session);
        return;
    }
    consumeCallKey(*holder, callId);
    Call& transferCall = transfer->transferCall;
    session.send(format("+OK %d\r\n", callId));
    becomeCallConnection(session, *holder, callId);
    addParticipant(transferCall, session, {}, {});
    fillCallerFields(transferCall);
    addParticipant(transferCall, transfer->target, {}, {});
    transfer->target.send(ringexkeyLine(*transfer, *holder, issueCallKey(transfer->target, transferCall, *secret)));
}

// A rung session's new connection takes its place in the ringing call; it answers there.
void ringkeyCommand(TalkSession& session, std::string_view arguments) {
    const std::string key = fieldAt(arguments, 0);
    TalkSession* holder = mayPresentKey(session) ? keySlotSession(session, key, {Phase::LoggedIn}) : nullptr;
    const int callId = keyCallId(key);
    Call* call = holder && holdsCallKey(*holder, callId, key) ? calls().find(callId) : nullptr;
    const auto index = call ? call->indexOf(holder->handle()) : std::nullopt;
    if (!index || *index == 0) {
        refuse(session);
        return;
    }
    consumeCallKey(*holder, callId);
    handOverParticipant(*call, *index, session);
    session.send(format("+OK %d\r\n", callId));
    becomeCallConnection(session, *holder, callId);
}

} // namespace nalo::kernel
