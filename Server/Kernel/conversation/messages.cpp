/*
 * Handles chat traffic inside a call. The msg and inp commands both first confirm that the session
 * takes part in the call named by the first field, then send a line to every participant with an
 * open session. Every chat line passes through buildChatLine, which numbers it from the call's
 * messageCounter, logs it and can queue it on the call's backlog. takeBacklogLine later removes
 * the oldest queued line and returns its text field. messageOnBehalfOf goes back through
 * msgCommand, so the msg rules apply to it as well.
 */
#include "Kernel/conversation/messages.h"

#include "Kernel/conversation/call.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/conversation/server_clock.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/metrics.h"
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
    // A field that reads as 0 is turned away without any lookup in the call table.
    const int callId = platform::ini::parseLeadingInt(callIdField);
    if (callId == 0) return nullptr;
    Call* call = calls().find(callId);
    // Both msg and inp require the session to be in the call; otherwise they answer Failed and
    // send nothing to anyone.
    if (!call || !call->hasParticipant(session.handle())) return nullptr;
    return call;
}

// Sends a line to every participant with an open session, in list order. A failing
// send closes its session only after the current event, so the list stays as it is.
void sendToParticipants(const Call& call, std::string_view line) {
    for (const Participant& participant : call.participants)
        if (TalkSession* session = openParticipantSession(participant)) session->send(line);
}

} // namespace

std::string buildChatLine(Call& call, const TalkSession* sender, std::string_view text, bool queue) {
    const Participant* participant = nullptr;
    if (sender)
        if (const auto index = call.indexOf(sender->handle())) participant = &call.participants[*index];
    const std::string_view viaGroup = participant ? std::string_view(participant->viaGroup) : std::string_view();
    // A name is written only for a participant who did not come through a group; a system line or
    // a group-routed participant leaves the field empty.
    const std::string name = participant && viaGroup.empty() ? participantName(*participant) : std::string();

    // The counter is raised before it is used, so every line carries the next number, including
    // system lines and lines that are not queued.
    ++call.messageCounter;
    std::string line;
    line.reserve(64 + viaGroup.size() + name.size() + text.size() + (sender ? sender->userId.size() : 0));
    line += "#msg ";
    appendNumber(line, call.id);
    line += ',';
    appendNumber(line, call.messageCounter);
    line += ',';
    appendNumber(line, server_clock::now());
    line += ',';
    if (sender) line += sender->userId;
    line.append(1, ',').append(viaGroup).append(1, ',');
    appendQuoted(line, name);
    // These four empty fields put the text in the tenth field (index 9): "#msg id", counter, time,
    // user, group, name, three empty fields, text, which is where takeBacklogLine reads it.
    line += ",,,,";
    appendQuoted(line, text);
    line += "\r\n";

    // The log gets the line from the counter onward, for example "#msg 7,4,…" is logged as "4,…",
    // because the log file already belongs to this one call.
    appendToChatLog(call, std::string_view(line).substr(line.find(',') + 1));
    // An agent reads what the others say, never its own lines (the subject it gave a call).
    if (queue && call.backlogOn && !(sender && sender->isAgent())) {
        // The whole line is queued; only takeBacklogLine reduces it to its text.
        call.backlog.push_back(line);
        notifyObservers(call, CallChange::LineQueued);
    }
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
    // The sender is a participant, so it also receives its own "#msg" line, before its "+OK".
    const std::string line = buildChatLine(*call, &session, text, true);
    sendToParticipants(*call, line);
    session.send("+OK\r\n");
    // Only messages that were accepted are counted.
    ++metrics::counters.chatMessages;
}

void inpCommand(TalkSession& session, std::string_view arguments) {
    std::size_t position = 0;
    const std::string callIdField = readField(arguments, position);
    Call* call = senderCall(session, callIdField);
    if (!call) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    // The rest of the arguments is passed on unparsed; the line is not numbered, not logged, not
    // queued, and on success the sender gets no reply.
    const std::string line = format("#inp %d,", call->id) + session.userId + ',' +
                             std::string(arguments.substr(position)) + "\r\n";
    sendToParticipants(*call, line);
}

void messageOnBehalfOf(TalkSession& session, int callId, std::string_view text) {
    // The text is quoted so that any commas in it stay inside the second field when msgCommand
    // reads it.
    msgCommand(session, format("%d,", callId) + quote(text));
}

void sendSystemText(Call& call, TalkSession& session, std::string_view text) {
    // Because queue is true, this line can also enter the backlog; with no sender, the agent
    // exclusion does not apply.
    session.send(buildChatLine(call, nullptr, text, true));
}

std::string takeBacklogLine(Call& call) {
    // An empty return cannot be told apart from a queued message whose text is empty.
    if (call.backlog.empty()) return {};
    const std::string line = std::move(call.backlog.front());
    call.backlog.pop_front();
    return fieldAt(line, kMessageTextField);
}

} // namespace nalo::kernel
