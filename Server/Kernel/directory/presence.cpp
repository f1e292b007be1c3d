#include "Kernel/directory/presence.h"

#include "Kernel/core/fields.h"
#include "Kernel/core/metrics.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Kernel/directory/own_lists.h"
#include "Store/profile_store.h"
#include "Kernel/conversation/call_queries.h"
#include "Platform/shift_jis.h"

namespace nalo::kernel {
namespace {

std::string stateLine(std::string_view id, int count, int code, std::string_view text) {
    return format("#state %s,%d,%d,", std::string(id).c_str(), count, code) + quote(text) + "\r\n";
}

// A guest has no property file: its login and presence are kept in its session only.
void writeLoginState(const TalkSession& session, int loginFlag, bool withPresence) {
    if (session.anonymous) return;
    const std::string login = std::to_string(loginFlag);
    if (!withPresence) {
        profiles().setString(session.userId, store::kUser, "UserLogin", login);
        return;
    }
    const std::string code = std::to_string(session.presenceCode);
    profiles().setStrings(session.userId, store::kUser,
                      {{"UserLogin", login}, {"UserStateCode", code}, {"UserStateString", session.presenceText}});
}

} // namespace

const std::string& refusedText() { return platform::sjis::literal("受信拒否者"); }

TalkSession* findLoggedInSession(std::string_view id) {
    for (TalkSession* session : server().sessionsOf(id))
        if (session->phase == Phase::LoggedIn) return session;
    return nullptr;
}

Presence presenceAsSeenBy(const TalkSession& viewer, std::string_view targetId) {
    const TalkSession* target = findLoggedInSession(targetId);
    if (target ? sessionRefuses(*target, viewer.userId) : storedRefusal(targetId, viewer.userId)) return {kOffLine, {}};
    if (sessionRefuses(viewer, targetId)) return {kRefused, refusedText()};
    if (!target) return {kOffLine, {}};
    if (target->isAgent())
        return {target->presenceCode, profiles().getString(targetId, store::kAgent, "UserStateString")};
    return {target->presenceCode, target->presenceText};
}

int broadcastPresence(const TalkSession& changed) {
    const std::string line = stateLine(changed.userId, 0, changed.presenceCode, changed.presenceText);
    int recipients = 0;
    for (TalkSession* session : server().sessionsListing(changed.userId)) {
        if (session->phase != Phase::LoggedIn) continue;
        if (sessionRefuses(*session, changed.userId) || sessionRefuses(changed, session->userId)) continue;
        session->send(line);
        ++recipients;
    }
    return recipients;
}

void loadContactList(TalkSession& session) {
    if (session.anonymous) return;
    session.contactList = profiles().listLines(store::memberListPath(session.userId));
    server().noteContactList(session);
}

void logIn(TalkSession& session) {
    session.phase = Phase::LoggedIn;
    ++server().loggedOnFigure;
    ++metrics::counters.logins;
    session.presenceCode = kOnLine;
    session.presenceText.clear();
    writeLoginState(session, 1, true);
    broadcastPresence(session);
}

void logOut(TalkSession& session) {
    if (server().multiServer() && session.phase == Phase::JoinedByKey) {
        leaveAllCalls(session);
        return;
    }
    leaveAllCalls(session);
    const bool wasLoggedIn = session.phase == Phase::LoggedIn;
    if (wasLoggedIn) {
        if (!session.isAgent() && server().loggedOnFigure > 0) --server().loggedOnFigure;
        writeLoginState(session, 0, false);
    }
    session.presenceCode = kOffLine;
    session.presenceText.clear();
    broadcastPresence(session);
}

void broadcastPartyPresence(std::string_view partyId) {
    if (profiles().getInt(partyId, store::kParty, "Open", 1) == 0) return;
    const std::string line =
        stateLine(partyId, partyParticipants(partyId), profiles().getInt(partyId, store::kParty, "UserStateCode", 1),
                  profiles().getString(partyId, store::kParty, "UserStateString"));
    const bool membersOnly = profiles().getInt(partyId, store::kParty, "UserValidation", 0) != 0;
    const std::string members = store::memberListPath(partyId);
    TalkServer& talk = server();
    for (std::size_t number = 0; number < talk.sessionSlots(); ++number) {
        TalkSession* session = talk.session(number);
        if (!session || session->phase != Phase::LoggedIn) continue;
        if (membersOnly && (session->anonymous || !profiles().containsKey(members, session->userId))) continue;
        session->send(line);
    }
}

} // namespace nalo::kernel
