/*
 * Answers `tml` by sending the reply templates of the group through which the asking participant
 * was reached, one quoted line for each template, followed by an end line.
 */
#include "Kernel/conversation/reply_templates.h"

#include "Kernel/conversation/call_table.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Platform/ini.h"

namespace nalo::kernel {

void tmlCommand(TalkSession& session, std::string_view arguments) {
    const int callId = platform::ini::parseLeadingInt(fieldAt(arguments, 0));
    const Call* call = calls().find(callId);
    // If the call is not found, or the session is not among its participants, there is no index
    // and the command fails.
    const auto index = call ? call->indexOf(session.handle()) : std::nullopt;
    // Only those reached through a group speak for one; the caller has no via-group.
    if (!index || call->participants[*index].viaGroup.empty()) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    const std::string head = format("#tml %d,", callId);
    std::string reply = "+OK\r\n";
    for (const std::string& text : profiles().groupTemplates(call->participants[*index].viaGroup))
        reply += head + quote(text) + "\r\n";
    // The bare head marks the end of the list and is sent even when the group has no templates.
    reply += head + "\r\n";
    session.send(reply);
}

} // namespace nalo::kernel
