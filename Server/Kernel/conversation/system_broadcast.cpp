/*
 * Sends a #sysmsg line to a target chosen by the kind of its id: everybody when the target is
 * empty, the staff list of a group, the participants of a party's running call, or one logged-in
 * user. broadcastSystemMessage writes an event with the receiver count for every broadcast, and
 * sysmsgCommand checks the sender and the fields before calling it.
 */
#include "Kernel/conversation/messages.h"

#include "Kernel/conversation/call.h"
#include "Kernel/conversation/call_table.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/event_log.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Kernel/directory/presence.h"
#include "Store/profile_ids.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Platform/ini.h"

#include <vector>

namespace nalo::kernel {
namespace {

constexpr int kHighestLevel = 2;

std::string broadcastLine(int level, std::string_view text, std::string_view title) {
    // The fixed zeros fill the fields around the level; text and title are quoted, so a comma
    // inside them stays within its field.
    return format("#sysmsg %d,%d,%d,%d,%d,,,", 0, level, 0, 0, 0) + quote(text) + ',' + quote(title) + "\r\n";
}

// Every client that is logged in or joined through a key; agents are left out.
int sendToEverybody(const std::string& line) {
    TalkServer& talk = server();
    int receivers = 0;
    for (std::size_t number = 0; number < talk.sessionSlots(); ++number) {
        TalkSession* session = talk.session(number);
        // Empty slots, closed sessions, sessions not yet logged in and agents are skipped and are
        // not counted.
        if (!session || !session->isOpen() || !isLoggedIn(session->phase) || session->isAgent()) continue;
        session->send(line);
        ++receivers;
    }
    return receivers;
}

int sendToGroupStaff(std::string_view groupId, const std::string& line) {
    int receivers = 0;
    for (const std::string& staffId : profiles().staffList(groupId)) {
        // Staff members who are not logged in are skipped; the count is only of those the line was
        // sent to.
        if (TalkSession* session = findLoggedInSession(staffId)) {
            session->send(line);
            ++receivers;
        }
    }
    return receivers;
}

// Every participant of the party's running call counts, reached or not.
int sendToPartyCall(std::string_view partyId, const std::string& line) {
    const Call* call = calls().findPartyCall(partyId);
    if (!call) return 0;
    const std::vector<Participant> participants = call->participants;
    for (const Participant& participant : participants)
        if (TalkSession* session = openParticipantSession(participant)) session->send(line);
    return static_cast<int>(participants.size());
}

int sendToUser(std::string_view userId, const std::string& line) {
    TalkSession* session = findLoggedInSession(userId);
    if (!session) return 0;
    session->send(line);
    return 1;
}

int deliver(std::string_view target, const std::string& line) {
    if (target.empty()) return sendToEverybody(line);
    // Every kind other than group or party, unknown ids included, is treated as a single user.
    switch (store::kindOf(target)) {
    case store::kGroup: return sendToGroupStaff(target, line);
    case store::kParty: return sendToPartyCall(target, line);
    default: return sendToUser(target, line);
    }
}

} // namespace

int broadcastSystemMessage(std::string_view target, int level, std::string_view text, std::string_view title) {
    const int count = deliver(target, broadcastLine(level, text, title));
    // The event is written even when nobody received the line, with a count of 0.
    writeEvent(EventCode::BroadcastSent, count, std::string(target), std::string(title));
    return count;
}

void sysmsgCommand(TalkSession& session, std::string_view arguments) {
    // Guests may not broadcast.
    if (session.anonymous) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    std::size_t position = 0;
    const std::string target = readField(arguments, position);
    const int level = platform::ini::parseLeadingInt(readField(arguments, position));
    const std::string title = readField(arguments, position);
    const std::string text = readField(arguments, position);
    // Only levels 0 to 2 pass, and an empty text fails; an empty title is allowed, and an empty
    // target means everybody.
    if (level < 0 || level > kHighestLevel || text.empty()) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    broadcastSystemMessage(target, level, text, title);
    // +OK is sent even when the message reached nobody.
    session.send("+OK\r\n");
}

} // namespace nalo::kernel
