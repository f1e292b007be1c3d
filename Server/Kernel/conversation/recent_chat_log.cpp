/*
 * Serves the `log` command: it checks that the session takes part in the call, then sends the last
 * part of the call's chat log with each line prefixed by the call id. recentChatLog chooses where
 * to cut, logLines adds the prefix, and logCommand joins them to the call table and the session.
 */
#include "Kernel/conversation/recent_chat_log.h"

#include "Kernel/conversation/call_table.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Platform/ini.h"

namespace nalo::kernel {

std::string_view recentChatLog(std::string_view log) {
    if (log.size() <= kRecentChatLogBytes) return log;
    std::size_t start = log.size() - kRecentChatLogBytes;
    // When the cut lands on the CR of a CR LF, stepping onto the LF makes rfind find that very LF,
    // so the text starts on the next line instead of taking the whole line before it.
    if (log[start] == '\r') ++start;
    const std::size_t lineFeed = log.rfind('\n', start);
    // With no line feed at or before the cut, the whole log is returned, even when it is longer
    // than 4096 bytes.
    return log.substr(lineFeed == std::string_view::npos ? 0 : lineFeed + 1);
}

std::string logLines(int callId, std::string_view text) {
    const std::string head = format("#log %d,", callId);
    std::string lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lineFeed = text.find('\n', start);
        // A last piece with no line feed still gets the prefix, but it is sent without a line end.
        const std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
        lines += head;
        lines.append(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

void logCommand(TalkSession& session, std::string_view arguments) {
    const int callId = platform::ini::parseLeadingInt(fieldAt(arguments, 0));
    // Call id 0 is never looked up and fails like an unknown call.
    const Call* call = callId != 0 ? calls().find(callId) : nullptr;
    if (!call || !call->hasParticipant(session.handle())) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    session.send("+OK\r\n");
    const auto log = readChatLog(*call);
    if (log && !log->empty()) session.send(logLines(callId, recentChatLog(*log)));
}

} // namespace nalo::kernel
