/*
 * Answers a session's profile queries. Each handler reads its id from the arguments, checks it
 * against the registered lists, and reads the id's property file through profiles(). It then sends
 * "+OK" and all its result lines in one send, or the failure reply. Which key a value comes from
 * depends on the id's kind. The mail address also depends on the target's presence as the asking
 * session sees it. Each result list ends with an empty line of the same tag.
 */
#include "Kernel/directory/profile_commands.h"

#include "Kernel/conversation/call_queries.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/talk_session.h"
#include "Kernel/core/text.h"
#include "Kernel/directory/own_profile.h"
#include "Kernel/directory/presence.h"
#include "Kernel/directory/profile_items.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Store/stored_text.h"
#include "Platform/ini.h"

namespace nalo::kernel {
namespace {

// List numbers sent in #url: 0 for the URLs anyone may read, 1 for the private ones shown only to
// their owner.
constexpr int kPublicUrls = 0;
constexpr int kPrivateUrls = 1;

void sendReply(TalkSession& session, const std::string& lines) { session.send("+OK\r\n" + lines); }

// A user id must be registered (an agent's too); an id that is not path-safe never is.
bool isKnownUser(std::string_view id) { return !profiles().registeredLine(id, true).empty(); }

// A guest has no profile to read.
bool isLoggedInGuest(std::string_view id) {
    // False when the id has no logged-in session, so a guest who has left is looked up like any
    // other id.
    const TalkSession* session = findLoggedInSession(id);
    return session && session->anonymous;
}

std::string profileLine(int callId, std::string_view name, int flag, const std::string& label,
                        const std::string& value) {
    return format("#pf %d,%s,%d,%s,%s\r\n", callId, std::string(name).c_str(), flag, label.c_str(), value.c_str());
}

std::string urlLines(std::string_view id, int listNumber, std::string_view key) {
    const std::string idText(id);
    std::string lines;
    // The stored value is decoded into its entries, one #url line each in stored order, with the
    // first field always 0.
    for (const std::string& url : store::decodeStoredList(profiles().getString(id, store::kindOf(id), key)))
        lines += format("#url %d,%s,%d,%s\r\n", 0, idText.c_str(), listNumber, quote(url).c_str());
    return lines;
}

// The address to write to: a user who is away and wants mail on the mobile gets it there.
std::string mailKey(const TalkSession& session, std::string_view id) {
    // Groups, parties and agents always give UserEmail; only a user can choose its mobile address.
    if (store::kindOf(id) != store::kUser) return "UserEmail";
    // Off line as the asking session sees it, so a viewer whom the user refuses also gets the
    // mobile address when the user wants mail there.
    if (profiles().getInt(id, store::kUser, "UserSendBobileEmail", 0) != 0 &&
        presenceAsSeenBy(session, id).code == kOffLine)
        return "UserBobileEmail";
    return "UserEmail";
}

} // namespace

void profileCommand(TalkSession& session, std::string_view arguments) {
    std::size_t position = 0;
    // The first field is a call id: 0 means the request is outside any call, and any other number
    // must be a call the session takes part in.
    const int callId = platform::ini::parseLeadingInt(readField(arguments, position));
    const std::string id = readField(arguments, position);
    if ((callId != 0 && !takesPartInCall(session, callId)) || !isKnownUser(id)) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    // UserType is read from the user folder and then, as the kind number, chooses which folder
    // profileItems reads for a user id; an agent id's own suffix still decides its folder.
    const int kind = profiles().getInt(id, store::kUser, "UserType", 0);
    std::string lines;
    for (const ProfileItem& item : profileItems(id, kind))
        lines += profileLine(callId, item.name, item.publicFlag, quote(item.label), quote(item.value));
    // A line with an empty name, flag 0 and an empty label and value follows the items and closes
    // the list.
    lines += profileLine(callId, "", 0, "", "");
    sendReply(session, lines);
}

void getNameCommand(TalkSession& session, std::string_view arguments) {
    const std::string id = fieldAt(arguments, 0);
    if (id.empty()) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    const store::IdKind kind = store::kindOf(id);
    const bool groupOrParty = kind == store::kGroup || kind == store::kParty;
    // Groups and parties keep their name as UserName; users and agents keep it as their handle
    // name. Each has its own open flag.
    const char* nameKey = groupOrParty ? "UserName" : "UserHandleName";
    const char* openKey = groupOrParty ? "UserNameOpen" : "UserHandleNameOpen";
    std::string name;
    // A missing open flag counts as 1, so the name is shown. A logged-in guest's profile is never
    // read.
    if (!isLoggedInGuest(id) && profiles().getInt(id, kind, openKey, 1) != 0) name = profiles().getString(id, kind, nameKey);
    // When the name is hidden, unset or belongs to a guest, the id itself is sent, so the reply
    // never carries an empty name.
    if (name.empty()) name = id;
    session.send("+OK " + quote(name) + "\r\n");
}

void getMailCommand(TalkSession& session, std::string_view arguments) {
    const std::string id = fieldAt(arguments, 0);
    const store::IdKind kind = store::kindOf(id);
    // Only user ids are checked for registration; groups, parties and agents go straight to their
    // property files.
    if (kind == store::kUser && !isKnownUser(id)) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    // A missing UserContact counts as 1.
    const int contact = profiles().getInt(id, kind, "UserContact", 1);
    const std::string address = profiles().getString(id, kind, mailKey(session, id));
    sendReply(session, format("#mail %d,%s,%s,%d\r\n", 0, id.c_str(), quote(address).c_str(), contact));
}

void getUrlCommand(TalkSession& session, std::string_view arguments) {
    const std::string id = fieldAt(arguments, 0);
    if (store::kindOf(id) == store::kUser && !isKnownUser(id)) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    std::string lines = urlLines(id, kPublicUrls, "UserUrl");
    // Private URLs are added only for the session's own id, compared ignoring case.
    if (equalsIgnoreCase(id, session.userId)) lines += urlLines(id, kPrivateUrls, "UserPrivateUrl");
    // A closing line with an empty id and a quoted empty URL is sent even when there are no URLs.
    lines += format("#url %d,%s,%d,%s\r\n", 0, "", 0, quote("").c_str());
    sendReply(session, lines);
}

void getPasswordHintCommand(TalkSession& session, std::string_view) {
    const std::string hint = ownProfileText(session, "UserPasswordHint");
    sendReply(session, format("#pwshint %d,%s\r\n", 0, quote(hint).c_str()));
}

} // namespace nalo::kernel
