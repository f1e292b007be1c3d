#include "Kernel/conversation/call_lines.h"

#include "Kernel/conversation/call.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"

namespace nalo::kernel {

int transportOf(std::string_view id, int kind) {
    if (kind == store::kUser || kind == store::kUserAlias) return 1;
    if (kind == store::kGroup) return profiles().getInt(id, store::kGroup, "Transport", 1);
    return 0;
}

std::string conLine(int callId, int transport) { return format("#con %d,%d\r\n", callId, transport); }

std::string loginLine(int callId, const Participant& participant) {
    const TalkSession* session = participantSession(participant);
    const std::string userId = session ? session->userId : std::string();
    return format("#login %d,", callId) + userId + "," + participant.viaGroup +
           format(",%d,", participant.nickname.empty() ? 0 : 1) + quote(participantName(participant)) + "\r\n";
}

std::string logoutLine(int callId, std::string_view userId) {
    return format("#logout %d,", callId) + std::string(userId) + "\r\n";
}

std::string nocLine(int callId) { return format("#noc %d\r\n", callId); }

std::string discLine(int callId) { return format("#disc %d\r\n", callId); }

} // namespace nalo::kernel
