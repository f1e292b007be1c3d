#include "Kernel/conversation/messages.h"

#include "Kernel/conversation/call.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/conversation/server_clock.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Platform/ini.h"

#include <vector>

namespace nalo::kernel {
namespace {

// The chat line's fields from the tenth on: the message text.
constexpr std::size_t kMessageTextField = 9;

// The call named by the first argument field in which the session takes part.
Call* senderCall(const TalkSession& session, std::string_view callIdField) {
    const int callId = platform::ini::parseLeadingInt(callIdField);
    if (callId == 0) return nullptr;
    Call* call = calls().find(callId);
    if (!call || !call->hasParticipant(session.number())) return nullptr;
    return call;
}

// Sends a line to every participant with an open session, in list order. The list is
// copied first: a failing send closes its session, which may end the call.
void sendToParticipants(const Call& call, std::string_view line) {
    const std::vector<Participant> participants = call.participants;
    for (const Participant& participant : participants)
        if (TalkSession* session = openParticipantSession(participant)) session->send(line);
}

} // namespace

std::string buildChatLine(Call& call, const TalkSession* sender, std::string_view text, bool queue) {
    const Participant* participant = nullptr;
    if (sender)
        if (const auto index = call.indexOf(sender->number())) participant = &call.participants[*index];
    const std::string viaGroup = participant ? participant->viaGroup : std::string();
    const std::string name = participant && viaGroup.empty() ? participantName(*participant) : std::string();

    ++call.messageCounter;
    const std::string line = format("#msg %d,%d,%lld,", call.id, call.messageCounter,
                                    static_cast<long long>(server_clock::now())) +
                             (sender ? sender->userId : std::string()) + ',' + viaGroup + ',' + quote(name) +
                             ",,,," + quote(text) + "\r\n";

    appendToChatLog(call, std::string_view(line).substr(line.find(',') + 1));
    if (queue && call.backlogOn) call.backlog.push_back(line);
    return line;
}

void msgCommand(TalkSession& session, std::string_view arguments) {
    std::size_t position = 0;
    const std::string callIdField = readField(arguments, position);
    const std::string text = readField(arguments, position);
    Call* call = senderCall(session, callIdField);
    if (!call) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    const std::string line = buildChatLine(*call, &session, text, true);
    sendToParticipants(*call, line);
    session.send("+OK\r\n");
}

void inpCommand(TalkSession& session, std::string_view arguments) {
    std::size_t position = 0;
    const std::string callIdField = readField(arguments, position);
    Call* call = senderCall(session, callIdField);
    if (!call) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    const std::string line = format("#inp %d,", call->id) + session.userId + ',' +
                             std::string(arguments.substr(position)) + "\r\n";
    sendToParticipants(*call, line);
}

void messageOnBehalfOf(TalkSession& session, int callId, std::string_view text) {
    msgCommand(session, format("%d,", callId) + quote(text));
}

void sendSystemText(Call& call, TalkSession& session, std::string_view text) {
    session.send(buildChatLine(call, nullptr, text, true));
}

std::string takeBacklogLine(Call& call) {
    if (call.backlog.empty()) return {};
    const std::string line = std::move(call.backlog.front());
    call.backlog.pop_front();
    return fieldAt(line, kMessageTextField);
}

} // namespace nalo::kernel
