/*
 * Places a new call or joins a running party call. placeCall checks the target's kind, any
 * transfer source, the caller's call limit and, in multi-server mode, draws a call-key secret; it
 * then creates or reuses the call and answers "+OK" and "#cmurl". With a key the caller only gets
 * a "#callkey" line, for a connection that presents the key to carry the call. Without one the
 * caller becomes a participant: a group or party checks service hours and members, a party is
 * joined at once, and otherwise staff are rung. Keep settings and the ringing time-out are read
 * only for a new call.
 */
#include "Kernel/conversation/call_setup.h"

#include "Kernel/conversation/call_hooks.h"
#include "Kernel/conversation/call_keys.h"
#include "Kernel/conversation/call_lines.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/conversation/chat_log_paths.h"
#include "Kernel/conversation/messages.h"
#include "Kernel/conversation/server_clock.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/event_log.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/login_log.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Kernel/directory/own_lists.h"
#include "Kernel/directory/own_profile.h"
#include "Kernel/directory/presence.h"
#include "Kernel/directory/visibility.h"
#include "Store/stored_text.h"
#include "Platform/clock.h"
#include "Platform/shift_jis.h"

namespace nalo::kernel {
namespace {

constexpr int kDefaultCallingTimeout = 30;
// The default CallingTimeup when the target user is a web client; like the other default, it is
// added to the creation time to give the ringing deadline.
constexpr int kWebCallingTimeout = 300;
// The subject a file transfer gets when it has none; it passes through platform::sjis::literal
// before use.
const char* const kFileTransferSubject = "***ファイル転送";

// What the caller of a `callex` carries over from the source call.
struct TransferSource {
    std::string callerViaGroup;     // the requester's via-group in the source call
    std::string customerGroupOrId;  // the customer's via-group, or its id
    std::string customerName;
};

// The kind of a call's target: 2 or 3 for a listed group or party, else the UserType
// of a logged-in id; -1 when there is no such target.
int targetKind(std::string_view target) {
    // Groups and parties must also pass the path check and be listed under their bare id. Any
    // other id must be logged in, and its kind is its UserType. Anything else gives -1, which
    // placeCall refuses as CallTargetInvalid.
    const int kind = store::kindOf(target);
    if (kind == store::kGroup || kind == store::kParty) {
        const char* list = kind == store::kGroup ? store::kGroupList : store::kPartyList;
        return store::isPathSafe(target) && profiles().containsKey(list, store::bareId(target)) ? kind : -1;
    }
    const TalkSession* session = findLoggedInSession(target);
    return session ? ownProfileInt(*session, "UserType", 0) : -1;
}

// Always false, so a check can end with `return refuse(...)`.
bool refuse(TalkSession& caller, ErrorCode error, EventCode event) {
    sendError(caller, error);
    writeEvent(event, caller.userId, caller.peerAddress);
    return false;
}

bool isWebClient(const TalkSession& session) {
    return clientInformationValue(session.clientInformation, "CON") == "WEB";
}

// Finds the source call of a transfer and what the new call carries over from it.
bool readTransferSource(TalkSession& caller, int sourceCallId, TransferSource& source) {
    // A missing source call is logged with its id, unlike the later refusals.
    const Call* call = calls().find(sourceCallId);
    if (!call) {
        sendError(caller, ErrorCode::Failed);
        writeEvent(EventCode::TransferSessionInvalid, caller.userId, caller.peerAddress, sourceCallId);
        return false;
    }
    const auto requester = call->indexOf(caller.handle());
    if (!requester) return refuse(caller, ErrorCode::Failed, EventCode::TransferRequesterMissing);
    // Only indexes 0 and 1 pair up: a requester at 1 makes 0 the customer, and a requester at 0 or
    // at 2 and above makes 1 the customer.
    const std::size_t customerIndex = *requester == 1 ? 0 : 1;
    const TalkSession* customer =
        customerIndex < call->participants.size() ? openParticipantSession(call->participants[customerIndex]) : nullptr;
    if (!customer) return refuse(caller, ErrorCode::Failed, EventCode::TransferTransferrerMissing);
    const Participant& customerEntry = call->participants[customerIndex];
    source.callerViaGroup = call->participants[*requester].viaGroup;
    // The customer's via-group when it came through one, else its user id, as the "#ringex" line
    // shows it.
    source.customerGroupOrId = customerEntry.viaGroup.empty() ? customer->userId : customerEntry.viaGroup;
    source.customerName = participantName(customerEntry);
    return true;
}

// Keep flag and days, and the calling time-out, of a new call; whether an invitation
// mail to the target is due.
struct CallSettings {
    // These defaults hold only until readCallSettings runs; placeCall leaves them as they are when
    // the caller joins a running party call.
    int keepFlag = 1;
    int keepDays = 31;
    int callingTimeout = kDefaultCallingTimeout;
    // Set only when the target user is a web client and the caller is not.
    TalkSession* invitee = nullptr;
};

CallSettings readCallSettings(const TalkSession& caller, std::string_view target, int kind) {
    CallSettings settings;
    int defaultTimeout = kDefaultCallingTimeout;
    // Groups and parties keep their chat logs by their own profile; any other target uses the
    // server-wide settings.
    if (kind == store::kGroup || kind == store::kParty) {
        settings.keepFlag = profiles().getInt(target, kind, "ChatLogSaved", 1);
        settings.keepDays = profiles().getInt(target, kind, "ChatLogSaveDay", 31);
    } else {
        settings.keepFlag = settings::serverInt("ChatLogSaved", 1);
        settings.keepDays = settings::serverInt("ChatLogSaveDay", 31);
        // An agent target is never looked up, so it keeps the default time-out and never gets an
        // invitation.
        TalkSession* targetSession = store::kindOf(target) == store::kAgent ? nullptr : findLoggedInSession(target);
        if (targetSession && isWebClient(*targetSession)) {
            defaultTimeout = kWebCallingTimeout;
            if (!isWebClient(caller)) settings.invitee = targetSession;
        }
    }
    // A call that is not kept keeps no days either, whatever ChatLogSaveDay says.
    if (settings.keepFlag == 0) settings.keepDays = 0;
    // The target's own CallingTimeup wins for every kind; for example, a web user with no setting
    // gets 300 and any other target 30.
    settings.callingTimeout = profiles().getInt(target, kind, "CallingTimeup", defaultTimeout);
    return settings;
}

Call& createCall(const CallRequest& request, int kind, const CallSettings& settings, bool fileTransfer,
                 int logNumber) {
    // create gives the call its id and lists it as ringing, and as a party call when it is one.
    Call& call = calls().create(request.target, kind);
    call.created = platform::clock::now();
    // The deadline is measured from the same `created` value that names the month folder and the
    // chat log.
    call.ringingDeadline = call.created + settings.callingTimeout;
    call.subject = request.subject;
    call.transferSource = request.sourceCallId;
    call.keepFlag = settings.keepFlag;
    call.keepDays = settings.keepDays;
    call.fileTransfer = fileTransfer;
    call.logNumber = logNumber;
    chat_log_paths::monthFolder(call.created);
    return call;
}

void sendPageAddresses(TalkSession& caller, const Call& call) {
    // When GroupCmServer is non-zero (the default), the server-wide ServerCmUrl keys are used;
    // when it is 0, the target's own GroupCmUrl keys are used. Either way the line carries three
    // addresses, keys 1, 2 and 4.
    const bool serverPages = profiles().getInt(call.targetId, call.targetKind, "GroupCmServer", 1) != 0;
    const auto address = [&](const char* serverKey, const char* targetKey) {
        return serverPages ? settings::serverText(serverKey) : profiles().getString(call.targetId, call.targetKind, targetKey);
    };
    caller.send(format("#cmurl %d,", call.id) + address("ServerCmUrl1", "GroupCmUrl1") + "," +
                address("ServerCmUrl2", "GroupCmUrl2") + "," + address("ServerCmUrl4", "GroupCmUrl4") + "\r\n");
}

std::string welcomeText(const Call& call, const char* key) {
    return store::decodeStoredText(profiles().getString(call.targetId, call.targetKind, key));
}

void sendWelcome(Call& call, TalkSession& caller, const char* key) {
    const std::string text = welcomeText(call, key);
    // An unset or empty text sends nothing, so a target without that welcome key stays silent.
    if (!text.empty()) sendSystemText(call, caller, text);
}

// A group or party checks its service hours and its member list; false ends the set-up.
bool admittedByTarget(Call& call, TalkSession& caller) {
    const int status = serviceHoursStatus(profiles().getInt(call.targetId, call.targetKind, "AdminServiceWeek", 0),
                                          profiles().getInt(call.targetId, call.targetKind, "AdminServiceStartTime", 25),
                                          profiles().getInt(call.targetId, call.targetKind, "AdminServiceEndTime", 25));
    // Status 0 ends the set-up with UserWelcomeMessage2 and an OutOfServiceHours event; the member
    // list is not checked then.
    if (status == 0) {
        sendWelcome(call, caller, "UserWelcomeMessage2");
        writeEvent(EventCode::OutOfServiceHours, caller.userId, caller.peerAddress);
        return false;
    }
    if (admittedByMemberList(call, caller)) return true;
    // The member-list refusal has already sent its text, so only the event is written here.
    writeEvent(EventCode::UnauthenticatedCaller, caller.userId, caller.peerAddress);
    return false;
}

std::string ringLine(const Call& call, TalkSession& caller, const CallRequest& request, const TransferSource& source,
                     std::string_view ringGroup) {
    const bool hasNickname = !request.nickname.empty();
    // The ring shows the nickname when one was given, else the caller's display name as seen
    // through the via-group he had in the source call.
    const std::string shownName =
        hasNickname ? request.nickname : ownDisplayName(caller, source.callerViaGroup);
    // A ring group ending in '/' is shown as given; for example "sales/" stays "sales/", while
    // "sales" is replaced by the call's own target id.
    const std::string target = !ringGroup.empty() && ringGroup.back() == '/' ? std::string(ringGroup) : call.targetId;
    std::string line = format(request.sourceCallId ? "#ringex %d," : "#ring %d,", call.id) + caller.userId + "," +
                       source.callerViaGroup + format(",%d,", hasNickname ? 1 : 0) + quote(shownName) + "," + target +
                       "," + quote(call.subject);
    // Only "#ringex" carries the customer's group or id and name, taken from the source call.
    if (request.sourceCallId) line += "," + source.customerGroupOrId + "," + quote(source.customerName);
    return line + "\r\n";
}

void ringStaff(Call& call, TalkSession& caller, const CallRequest& request, const TransferSource& source) {
    const std::vector<std::string> staff = profiles().staffList(call.targetId);
    // With no staff the caller is sent nothing more: the call stays ringing with only the caller
    // in it.
    if (staff.empty()) {
        writeEvent(EventCode::NoStaff, caller.userId, caller.peerAddress);
        return;
    }
    // A group call always shows its own id as the ring group; parties and users use the one from
    // the request.
    const std::string ringGroup = call.isGroup() ? call.targetId : request.ringGroup;
    const std::string line = ringLine(call, caller, request, source, ringGroup);
    for (const std::string& id : staff) {
        TalkSession* rung = findLoggedInSession(id);
        // Staff who are absent or closed, the caller himself, and staff who refuse the caller are
        // skipped without any event.
        if (!rung || !rung->isOpen() || rung == &caller || sessionRefuses(*rung, caller.userId)) continue;
        // File transfers ring staff even at their call limit.
        if (!call.fileTransfer && !belowCallLimit(*rung)) continue;
        // Each rung staff member joins the call before the ring line goes out, and the caller
        // fields are filled again after every addition.
        addParticipant(call, *rung, {}, ringGroup);
        fillCallerFields(call);
        rung->send(line);
        if (rung->isAgent()) startAgentForCall(rung->handle(), call.id);
    }
}

} // namespace

bool admittedByMemberList(Call& call, TalkSession& caller) {
    // The waiting text goes out before the check, so a refused caller sees it and then
    // UserWelcomeMessage3.
    sendWelcome(call, caller, "UserWelcomeWait");
    if (!admitsCaller(call.targetId, caller)) {
        sendWelcome(call, caller, "UserWelcomeMessage3");
        return false;
    }
    return true;
}

void joinParty(Call& call, TalkSession& caller, std::string_view subject) {
    caller.send(conLine(call.id, transportOf(call.targetId, call.targetKind)));
    // The caller must already be a participant: indexOf's result is used without a check.
    const Participant& joined = call.participants[*call.indexOf(caller.handle())];
    const std::string login = partyJoinerLoginLine(call.id, joined);
    for (const Participant& participant : call.participants)
        if (TalkSession* session = openParticipantSession(participant)) session->send(login);
    // Every join marks the call answered again, so observers get Answered once per joiner.
    calls().markAnswered(call);
    sendWelcome(call, caller, "UserWelcomeMessage1");
    // The id is kept, and the call looked up again below, so nothing after the message relies on
    // `call` still being valid; when the call is gone, presence is broadcast for an empty id.
    const int callId = call.id;
    if (!subject.empty()) messageOnBehalfOf(caller, callId, subject);
    broadcastPartyPresence(calls().find(callId) ? calls().find(callId)->targetId : std::string());
}

bool belowCallLimit(const TalkSession& session) {
    // UserSessionType non-zero makes the user's own UserMaxSession apply; otherwise the server's
    // applies. Both default to 3.
    const int limit = ownProfileInt(session, "UserSessionType", 0) != 0 ? ownProfileInt(session, "UserMaxSession", 3)
                                                                       : settings::serverInt("UserMaxSession", 3);
    int taken = 0;
    for (const int id : session.callIds()) {
        const Call* call = calls().find(id);
        // Only calls that still exist, are not file transfers and still hold the session count;
        // for example, with a limit of 3, two such calls allow one more and three do not.
        if (call && !call->fileTransfer && call->hasParticipant(session.handle())) ++taken;
    }
    return limit > taken;
}

int placeCall(TalkSession& caller, const CallRequest& request) {
    const int kind = targetKind(request.target);
    if (kind < 0) {
        sendError(caller, ErrorCode::Failed);
        writeEvent(EventCode::CallTargetInvalid, caller.userId, caller.peerAddress, request.target);
        return 0;
    }
    TransferSource source;
    // The source is checked before anything is created; readTransferSource has already answered
    // any refusal.
    if (request.sourceCallId != 0 && !readTransferSource(caller, request.sourceCallId, source)) return 0;

    // A nickname equal to the file marker makes this a file transfer, which the caller's call
    // limit does not bind.
    const bool fileTransfer = request.nickname == kFileMarker;
    if (!fileTransfer && !belowCallLimit(caller)) {
        refuse(caller, ErrorCode::UserSessionFull, EventCode::UserSessionLimit);
        return 0;
    }
    // An agent has no connection to open: its calls go on where they were placed.
    std::optional<std::uint64_t> keySecret;
    // The secret is drawn before the call exists, so failing to draw one creates nothing.
    if (server().multiServer() && !caller.isAgent() && !(keySecret = drawCallKeySecret())) {
        sendError(caller, ErrorCode::Failed);
        return 0;
    }
    CallRequest effective = request;
    // The file-transfer subject goes only into `effective`; the ring lines still read `request`.
    if (fileTransfer && effective.subject.empty()) effective.subject = platform::sjis::literal(kFileTransferSubject);
    // A party that already has a running call is joined rather than getting a second call.
    Call* call = kind == store::kParty ? calls().findPartyCall(request.target) : nullptr;
    CallSettings settings;
    if (call) {
        if (call->hasParticipant(caller.handle())) {
            refuse(caller, ErrorCode::PartyDuplicate, EventCode::PartyDuplicate);
            return 0;
        }
        // MaximLogon counts everyone already in the party call; with the default of 10, an
        // eleventh caller is refused.
        if (static_cast<int>(call->participants.size()) >= profiles().getInt(request.target, kind, "MaximLogon", 10)) {
            refuse(caller, ErrorCode::PartyFull, EventCode::PartyFull);
            return 0;
        }
    } else {
        settings = readCallSettings(caller, request.target, kind);
        // Failing to issue a log number refuses the caller before any call is created.
        const std::optional<int> logNumber = issueLogNumber();
        if (!logNumber) {
            sendError(caller, ErrorCode::Failed);
            return 0;
        }
        call = &createCall(effective, kind, settings, fileTransfer, *logNumber);
        // Records the transfer's requester, the session that answerTransfer later looks for in the
        // customer call.
        if (request.sourceCallId != 0) call->transferRequester = caller.handle();
    }
    const int callId = call->id;
    caller.send(format("+OK %d\r\n", callId));
    if (settings.invitee) sendInvitationMail(*settings.invitee, caller, *call);
    sendPageAddresses(caller, *call);

    if (keySecret) {
        // With a key the caller is not added as a participant here, and the target's checks and
        // rings do not run on this path.
        caller.currentCall = callId;
        caller.send(keyLineHead("#callkey", callId, issueCallKey(caller, *call, *keySecret)) + "\r\n");
        return callId;
    }
    addParticipant(*call, caller, request.nickname, source.callerViaGroup);
    fillCallerFields(*call);
    // A caller refused by the target still gets the call id back, because "+OK" has already gone
    // out.
    if ((call->isGroup() || call->isParty()) && !admittedByTarget(*call, caller)) return callId;
    if (call->isParty())
        joinParty(*call, caller, effective.subject);
    else
        ringStaff(*call, caller, request, source);
    return callId;
}

} // namespace nalo::kernel
