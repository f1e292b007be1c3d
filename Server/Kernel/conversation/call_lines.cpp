/*
 * Builds the text lines that tell participants about a call: connection, login, logout,
 * no-connection and disconnection, each ending in CRLF. Both login variants go through one private
 * formatter and differ only in where the via-group and the shown name come from.
 */
#include "Kernel/conversation/call_lines.h"

#include "Kernel/conversation/call.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"

namespace nalo::kernel {

int transportOf(std::string_view id, int kind) {
    // Users and user aliases always get 1, a group gets its stored Transport (1 when unset), and
    // every other kind, parties included, gets 0.
    if (kind == store::kUser || kind == store::kUserAlias) return 1;
    if (kind == store::kGroup) return profiles().getInt(id, store::kGroup, "Transport", 1);
    return 0;
}

std::string conLine(int callId, int transport) { return format("#con %d,%d\r\n", callId, transport); }

namespace {

// A participant without a session yields an empty id, so its login line still goes out, with an
// empty id field.
std::string participantUserId(const Participant& participant) {
    const TalkSession* session = participantSession(participant);
    return session ? session->userId : std::string();
}

// The name is quoted and may be empty; the via-group and the id go in as they are.
std::string login(int callId, std::string_view userId, std::string_view viaGroup, bool hasNickname,
                  std::string_view name) {
    return format("#login %d,", callId) + std::string(userId) + "," + std::string(viaGroup) +
           format(",%d,", hasNickname ? 1 : 0) + quote(name) + "\r\n";
}

} // namespace

std::string loginLine(int callId, const Participant& participant) {
    return login(callId, participantUserId(participant), participant.viaGroup, !participant.nickname.empty(),
                 participantName(participant));
}

// The name falls back from the nickname to the user's display name, read without a via-group; a
// participant with no nickname that is anonymous or has no session gets an empty quoted name.
std::string partyJoinerLoginLine(int callId, const Participant& participant) {
    const std::string userId = participantUserId(participant);
    const bool hasNickname = !participant.nickname.empty();
    const TalkSession* session = participantSession(participant);
    std::string name;
    if (hasNickname)
        name = participant.nickname;
    else if (session && !session->anonymous)
        name = participant.displayName.of(profiles(), userId);
    return login(callId, userId, {}, hasNickname, name);
}

std::string logoutLine(int callId, std::string_view userId) {
    return format("#logout %d,", callId) + std::string(userId) + "\r\n";
}

std::string nocLine(int callId) { return format("#noc %d\r\n", callId); }

std::string discLine(int callId) { return format("#disc %d\r\n", callId); }

} // namespace nalo::kernel
