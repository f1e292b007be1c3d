/*
 * Handles the client's protocol commands for presence, the contact list, followers, refusals, and
 * the list shown to another call participant. A success reply starts with "+OK" and is followed by
 * lines of the form "#name n,...", where n is a call number or 0; a failure sends Failed. Contact
 * and refusal changes go through the own_lists helpers before anything is sent. After a refusal
 * change, the affected sessions get "#state" lines.
 */
#include "Kernel/directory/contact_commands.h"
#include "Kernel/directory/visibility.h"

#include "Kernel/conversation/call_queries.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Kernel/directory/own_lists.h"
#include "Kernel/directory/presence.h"
#include "Platform/ini.h"

namespace nalo::kernel {
namespace {

// Presence text longer than 128 bytes is cut to 128 before it is compared or stored.
constexpr std::size_t kMaxPresenceText = 128;

// Reads the first comma field as a leading integer, used as the call number n.
int integerArgument(std::string_view arguments) { return platform::ini::parseLeadingInt(fieldAt(arguments, 0)); }

// "#ls"-shaped line: n, id and suffix, quoted name, a number, quoted text, four empty
// fields, the presence code and its quoted text.
std::string listLine(const char* name, int n, std::string_view id, std::string_view suffix, std::string_view shownName,
                     int number, int code, std::string_view text) {
    // For example, listLine("ls", 2, "bob", "", "Bob", 0, 1, "hi") gives #ls
    // 2,bob,quote("Bob"),0,quote(""),,,,,1,quote("hi") followed by CRLF.
    return format("#%s %d,", name, n) + std::string(id) + std::string(suffix) + "," + quote(shownName) +
           format(",%d,", number) + quote("") + format(",,,,,%d,", code) + quote(text) + "\r\n";
}

// "#sl" and "#dlu"-shaped line: n, id and suffix, name as given, a number.
std::string shortLine(const char* name, int n, std::string_view id, std::string_view suffix, std::string_view shownName,
                      int number) {
    // Does not quote the name, so callers quote it where the protocol needs it, as in the group
    // and "#dlu" lines.
    return format("#%s %d,", name, n) + std::string(id) + std::string(suffix) + "," + std::string(shownName) +
           format(",%d\r\n", number);
}

int rawPresenceCode(std::string_view id) {
    const TalkSession* session = findLoggedInSession(id);
    // Gives the code as stored on the logged-in session, without the presenceAsSeenBy filter, and
    // kOffLine when the user is not logged in.
    return session ? session->presenceCode : kOffLine;
}

void appendContactLine(std::string& lines, const TalkSession& session, int n, std::string_view id) {
    const Presence seen = presenceAsSeenBy(session, id);
    lines += listLine("ls", n, id, "", profiles().displayName(id, store::kUser), 0, seen.code, seen.text);
}

void appendGroupAndPartyLines(std::string& lines, const TalkSession& session, int n) {
    // Groups carry a "/" suffix and parties an "@". Their state code defaults to 1 when unset.
    for (const std::string& group : visibleGroups(&session))
        lines += listLine("ls", n, group, "/", profiles().getString(group, store::kGroup, "UserName"), 0,
                          profiles().getInt(group, store::kGroup, "UserStateCode", 1),
                          profiles().getString(group, store::kGroup, "UserStateString"));
    for (const std::string& party : visibleParties(&session)) {
        // Uses the id with "@" for profile lookups and the head count, while the line carries the
        // bare id and the suffix apart.
        const std::string partyId = party + "@";
        lines += listLine("ls", n, party, "@", profiles().getString(partyId, store::kParty, "UserName"),
                          partyParticipants(partyId), profiles().getInt(partyId, store::kParty, "UserStateCode", 1),
                          profiles().getString(partyId, store::kParty, "UserStateString"));
    }
}

// Tells `other` how the session's user now looks to it, when `other` follows the user.
void tellFollower(const TalkSession& session, std::string_view otherId, int code, std::string_view text) {
    TalkSession* other = findLoggedInSession(otherId);
    // Sends the line only to a follower who is logged in and has the user in its contact list.
    if (other && other->listsContact(session.userId))
        other->send(format("#state %s,0,%d,", session.userId.c_str(), code) + quote(text) + "\r\n");
}

void tellOwnSessionAbout(TalkSession& session, std::string_view id) {
    if (!session.listsContact(id)) return;
    const Presence seen = presenceAsSeenBy(session, id);
    session.send(format("#state %s,0,%d,", std::string(id).c_str(), seen.code) + quote(seen.text) + "\r\n");
}

void sendList(TalkSession& session, const char* name, int n, const std::vector<std::string>& lines) {
    std::string reply = "+OK\r\n";
    for (const std::string& line : lines)
        reply += format("#%s %d,", name, n) + line + "\r\n";
    // After each line's own prefix, a final prefix with nothing after it marks the end of the
    // list.
    reply += format("#%s %d,\r\n", name, n);
    session.send(reply);
}

void appendStaffLines(std::string& lines, const TalkSession& session, int n, std::string_view group) {
    const std::vector<std::string> staff = profiles().staffList(std::string(group) + "/");
    bool ownIdOnStaff = false;
    // Sends staff lines only when the session's own user is on the staff, and leaves that user out
    // of them.
    for (const std::string& id : staff) ownIdOnStaff = ownIdOnStaff || equalsIgnoreCase(id, session.userId);
    if (!ownIdOnStaff) return;
    for (const std::string& id : staff)
        if (!equalsIgnoreCase(id, session.userId))
            lines += shortLine("sl", n, id, "", profiles().displayName(id, store::kUser), rawPresenceCode(id));
}

} // namespace

void stateCommand(TalkSession& session, std::string_view arguments) {
    std::size_t position = 0;
    // The first field is the code and the second the text, read in order through position.
    const int code = platform::ini::parseLeadingInt(readField(arguments, position));
    std::string text = readField(arguments, position);
    if (text.size() > kMaxPresenceText) text.resize(kMaxPresenceText);
    // Broadcasts and stores only a real change; sending the same state again just gets "+OK".
    if (code != session.presenceCode || text != session.presenceText) {
        session.presenceCode = code;
        session.presenceText = std::move(text);
        broadcastPresence(session);
        // Guests' presence goes to the other sessions but is not written to the profile store.
        if (!session.anonymous)
            profiles().setStrings(session.userId, store::kUser,
                                  {{"UserStateCode", std::to_string(session.presenceCode)},
                                   {"UserStateString", session.presenceText}});
    }
    session.send("+OK\r\n");
}

void listCommand(TalkSession& session, std::string_view arguments) {
    const int n = integerArgument(arguments);
    // A non-zero n needs the session to be in call n; n 0 asks for the plain list.
    if (n != 0 && !takesPartInCall(session, n)) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    std::string lines;
    // Orders the lines as: own user (not for guests), groups and parties, contacts, helper agents,
    // then an empty "#ls" line that ends the list.
    if (!session.anonymous) appendContactLine(lines, session, n, session.userId);
    appendGroupAndPartyLines(lines, session, n);
    for (const std::string& contact : session.contactList) appendContactLine(lines, session, n, contact);
    for (const std::string& agent : server().helperAgents) appendContactLine(lines, session, n, agent);
    lines += listLine("ls", n, "", "", "", 0, 0, "");
    session.send("+OK\r\n" + lines);
}

void addUserCommand(TalkSession& session, std::string_view arguments) { addUser(session, fieldAt(arguments, 0)); }

void delUserCommand(TalkSession& session, std::string_view arguments) { delUser(session, fieldAt(arguments, 0)); }

bool addUser(TalkSession& session, std::string_view wanted) {
    const std::string id = profiles().canonicalId(wanted, true);
    // An empty id means the wanted id did not resolve; that, or a failed add, answers Failed.
    if (id.empty() || !addContact(session, id)) {
        sendError(session, ErrorCode::Failed);
        return false;
    }
    const Presence seen = presenceAsSeenBy(session, id);
    session.send("+OK\r\n" + listLine("adu", 0, id, "", profiles().displayName(id, store::kUser), 0, seen.code, seen.text));
    return true;
}

bool delUser(TalkSession& session, std::string_view wanted) {
    const std::string id = profiles().canonicalId(wanted, true);
    if (id.empty()) {
        sendError(session, ErrorCode::Failed);
        return false;
    }
    // Builds the "#dlu" line before the contact is removed, but sends it only if the removal
    // succeeds.
    const std::string line = shortLine("dlu", 0, id, "", quote(profiles().displayName(id, store::kUser)), rawPresenceCode(id));
    if (!removeContact(session, id)) {
        sendError(session, ErrorCode::Failed);
        return false;
    }
    session.send("+OK\r\n" + line);
    return true;
}

void followersCommand(TalkSession& session, std::string_view arguments) {
    sendList(session, "lf", integerArgument(arguments), followerLines(session));
}

void refusalsCommand(TalkSession& session, std::string_view) { sendList(session, "184", 0, refusalLines(session)); }

void addRefusalCommand(TalkSession& session, std::string_view arguments) {
    const std::string id = profiles().canonicalId(fieldAt(arguments, 0), true);
    if (id.empty() || !addRefusal(session, id)) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    session.send("+OK\r\n");
    // After the refusal, a refused user who follows this user now sees it off line. This session
    // then gets the refused user's state as it now sees it.
    tellFollower(session, id, kOffLine, "");
    tellOwnSessionAbout(session, id);
}

void delRefusalCommand(TalkSession& session, std::string_view arguments) {
    const std::string id = profiles().canonicalId(fieldAt(arguments, 0), true);
    if (id.empty() || !removeRefusal(session, id)) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    session.send("+OK\r\n");
    // Removing the refusal shows the follower this user's real presence again.
    tellFollower(session, id, session.presenceCode, session.presenceText);
    tellOwnSessionAbout(session, id);
}

void transferListCommand(TalkSession& session, std::string_view arguments) {
    const int n = integerArgument(arguments);
    const TalkSession* other = n != 0 ? otherParticipant(session, n) : nullptr;
    // Fails for a guest, for call 0, for a call the session is not in, and when no other
    // participant is found.
    if (session.anonymous || n == 0 || !takesPartInCall(session, n) || !other) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    std::string lines;
    for (const std::string& group : visibleGroups(&session)) {
        const std::string groupId = group + "/";
        // A group with OpenAllUser set to 0 is listed only if the other participant is on its
        // member list.
        if (profiles().getInt(groupId, store::kGroup, "OpenAllUser", 1) == 0 &&
            !profiles().containsKey(store::memberListPath(groupId), other->userId))
            continue;
        // Group lines always carry 1 as their number.
        lines += shortLine("sl", n, group, "/", quote(profiles().displayName(groupId, store::kGroup)), 1);
        if (profiles().getInt(groupId, store::kGroup, "ShowGroupList", 1) != 0) appendStaffLines(lines, session, n, group);
    }
    // An empty "/" line ends the group section; the empty plain line after the contacts ends the
    // list.
    lines += shortLine("sl", n, "", "/", "", 0);
    for (const std::string& contact : session.contactList)
        lines += shortLine("sl", n, contact, "", profiles().displayName(contact, store::kUser), rawPresenceCode(contact));
    lines += shortLine("sl", n, "", "", "", 0);
    session.send("+OK\r\n" + lines);
}

} // namespace nalo::kernel
