/*
 * Runs the login dialogue of a connection through its phases. `user` or `guest` is taken only in
 * the greeted phase. Either one stores the id and the password it expects, then moves to the
 * password phase. `pass` checks the address lock and then compares the password. On success it
 * either finishes the login at once, or, on a multi-server setup, hands out a connection key that
 * `conkey` redeems on another connection. `set` and `rc` answer a logged-in client with server
 * settings and the refresh counter.
 */
#include "Kernel/core/login_commands.h"

#include "Kernel/core/connection_keys.h"
#include "Kernel/core/error_reply.h"
#include "Kernel/core/event_log.h"
#include "Kernel/core/fields.h"
#include "Kernel/core/guest_names.h"
#include "Kernel/core/login_limits.h"
#include "Kernel/core/login_log.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Kernel/directory/own_profile.h"
#include "Kernel/directory/presence.h"
#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Store/user_line.h"
#include "Kernel/directory/recorded_message_count.h"
#include "Platform/clock.h"
#include "Platform/ini.h"

namespace nalo::kernel {
namespace {

// Counted per session, apart from the per-address limit: the third wrong password on one
// connection closes it.
constexpr int kMaxPasswordAttempts = 3;

std::string passwordRequired(std::string_view name) {
    return "+OK Password required for " + std::string(name) + ".\r\n";
}

// Throws out every other connected session of the id (with `loggedInGuestsOnly`, only
// guests in phase 5: a guest never throws out a user), logging the duplicate login
// against the requesting session.
void throwOutDuplicates(TalkSession& requester, bool loggedInGuestsOnly, std::string_view id, std::string_view loggedId) {
    TalkServer& talk = server();
    for (TalkSession* other : talk.sessionsOf(id)) {
        if (other == &requester || !other->hasConnection()) continue;
        if (loggedInGuestsOnly && (other->phase != Phase::LoggedIn || !other->anonymous)) continue;
        writeEvent(EventCode::DuplicateLogin, std::string(loggedId), requester.peerAddress);
        talk.destroySession(*other);
    }
}

// The contact list is loaded before logIn runs, and the client gets +OK only after both are done.
void finishLogin(TalkSession& session) {
    loadContactList(session);
    logIn(session);
    session.send("+OK\r\n");
}

// If no key can be issued, the client gets Failed and the phase stays PasswordExpected. Otherwise
// the client gets +OK, then a "#conkey 0,address,port,key" line. Moving to AwaitingKey makes
// passCommand ignore any further `pass`.
void awaitConnectionKey(TalkSession& session) {
    if (!issueConnectionKey(session, platform::clock::tick())) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    session.send("+OK\r\n");
    const auto& listener = server().listener();
    session.send(format("#conkey %d,%s,%d,", 0, listener.boundAddress().c_str(), listener.port()) +
                 connectionKey(session) + "\r\n");
    session.phase = Phase::AwaitingKey;
}

// noteFailedPassword logs LoginAttemptsExceeded itself when this failure reaches the address
// limit. The check below keeps the same failure from logging it twice. Example: on the third wrong
// password the session's count is 3, so the connection is closed, with one event either way.
void refusePassword(TalkSession& session) {
    sendError(session, ErrorCode::PasswordError);
    const bool addressLimitReached = noteFailedPassword(session);  // logs the event
    if (session.passwordAttempts < kMaxPasswordAttempts) return;
    if (!addressLimitReached) writeEvent(EventCode::LoginAttemptsExceeded, session.userId, session.peerAddress);
    session.send("Login incorrect.\r\n");
    session.close();
}

} // namespace

// Any other phase gets Failed. An unknown id gets LogonIncorrect with the phase unchanged, so the
// client may send `user` again.
void userCommand(TalkSession& session, std::string_view arguments) {
    if (session.phase != Phase::Greeted) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    const std::string line = profiles().registeredLine(arguments, false);
    if (line.empty()) {
        sendError(session, ErrorCode::LogonIncorrect);
        return;
    }
    // The expected password comes from the stored user line, so `pass` needs no further lookup.
    session.password = std::string(store::userLinePassword(line));
    session.userId = std::string(arguments);
    server().noteUserId(session);
    session.send(passwordRequired(session.userId));
    session.phase = Phase::PasswordExpected;
}

// AdminAnonymous at 0, its default, refuses every guest, just as a name that fails
// isAllowedGuestName does.
void guestCommand(TalkSession& session, std::string_view arguments) {
    if (session.phase != Phase::Greeted) {
        sendError(session, ErrorCode::Failed);
        return;
    }
    if (settings::serverInt("AdminAnonymous", 0) == 0 || !isAllowedGuestName(arguments)) {
        sendError(session, ErrorCode::AnonymousIncorrect);
        writeEvent(EventCode::AnonymousRefused, session.userId, session.peerAddress);
        return;
    }
    session.anonymous = true;
    // Runs before the password is checked, but it only reaches guests already logged in under this
    // name. The event carries the id the session had before this command, because userId is
    // replaced only afterwards.
    throwOutDuplicates(session, true, arguments, session.userId);
    session.password = std::string(kGuestPassword);
    session.userId = std::string(arguments);
    server().noteUserId(session);
    // The reply names "Guest", not the chosen guest name.
    session.send(passwordRequired("Guest"));
    session.phase = Phase::PasswordExpected;
}

// Outside the password phase nothing is replied. The attempt is counted before the lock check, so
// a refused locked attempt still shows in the attempt count.
void passCommand(TalkSession& session, std::string_view arguments) {
    if (session.phase != Phase::PasswordExpected) return;
    ++session.passwordAttempts;
    // A locked address is refused and closed without looking at the password at all.
    if (passwordsLockedFor(session)) {
        sendError(session, ErrorCode::PasswordError);
        session.close();
        return;
    }
    // The comparison ignores case. The stored password is cleared only after a match.
    if (!equalsIgnoreCase(session.password, arguments)) {
        refusePassword(session);
        return;
    }
    session.password.clear();
    // Only a connection that knows the password may throw out the id's other session.
    if (!session.anonymous) throwOutDuplicates(session, false, session.userId, session.userId);
    // In multi-server mode the phase is now AwaitingKey, not LoggedIn. The record written below
    // therefore shows the login as not finished, and it does the same if issuing the key failed.
    if (server().multiServer())
        awaitConnectionKey(session);
    else
        finishLogin(session);
    session.password = std::string(arguments);
    writeLoginRecord(session);
}

// Has no phase check: the key, the first field of the arguments, is all that links this connection
// to the session waiting for it.
void conkeyCommand(TalkSession& session, std::string_view arguments) {
    TalkSession* waiting = sessionAwaitingKey(session, fieldAt(arguments, 0), platform::clock::tick());
    if (!waiting) {
        refuseConnectionKey(session);
        return;
    }
    // This connection takes the waiting session's identity, the waiting session is discarded, and
    // the login finishes here.
    session.adoptIdentity(*waiting);
    server().discardSession(*waiting);
    finishLogin(session);
}

// Arguments are ignored. All lines go out in one send ending in +OK. sf is 1 only when UserType is
// exactly 1. cm appears only when ServerCmUrl3 is set.
void setCommand(TalkSession& session, std::string_view) {
    const RecordedMessageCount messages = countRecordedMessages(session);
    std::string reply = "sn=" + settings::serverText("AdminSiteName") + "\r\n";
    reply += "sa=" + settings::serverText("AdminServerName") + "\r\n";
    reply += format("rc=%d\r\n", settings::serverInt("AdminRefreshCount", 0));
    reply += format("sf=%d\r\n", ownProfileInt(session, "UserType", 0) == 1 ? 1 : 0);
    reply += format("nm=%d,%d\r\n", messages.total, messages.unread);
    const std::string pageAddress = settings::serverText("ServerCmUrl3");
    if (!pageAddress.empty()) reply += "cm=" + pageAddress + "\r\n";
    session.send(reply + "+OK\r\n");
}

// +OK always comes first. "#rc" follows only when the client's number differs. Example: the client
// sends "3" while AdminRefreshCount is 5, so it gets "+OK" and then "#rc 5".
void rcCommand(TalkSession& session, std::string_view arguments) {
    session.send("+OK\r\n");
    const int current = settings::serverInt("AdminRefreshCount", 0);
    if (platform::ini::parseLeadingInt(arguments) != current) session.send(format("#rc %d\r\n", current));
}

} // namespace nalo::kernel
