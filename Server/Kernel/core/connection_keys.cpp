#include "Kernel/core/connection_keys.h"

#include "Kernel/core/error_reply.h"
#include "Kernel/core/event_log.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Platform/constant_time.h"
#include "Platform/ini.h"
#include "Platform/random.h"

#include <deque>

namespace nalo::kernel {
namespace {

struct IssuedKey {
    SessionHandle session;
    std::uint32_t issuedTick;
};

// Keys in the order they were issued, so the oldest are at the front. An entry whose
// session has gone, or has finished its login, is dropped when it comes to the front.
std::deque<IssuedKey> issuedKeys;

bool expired(const TalkSession& session, std::uint32_t now) {
    return now - session.keyIssuedTick >= kConnectionKeyLifetimeMs;
}

// Whether the entry still names a session waiting for the key it was issued.
TalkSession* waitingSession(const IssuedKey& issued) {
    TalkSession* session = server().session(issued.session);
    if (!session || session->phase != Phase::AwaitingKey || session->keyIssuedTick != issued.issuedTick)
        return nullptr;
    return session;
}

} // namespace

bool issueConnectionKey(TalkSession& session, std::uint32_t now) {
    const auto number = platform::random::number31();
    if (!number) return false;
    session.keyNumber = *number;
    session.keyIssuedTick = now;
    issuedKeys.push_back({session.handle(), now});
    return true;
}

std::string connectionKey(const TalkSession& session) {
    return format("%d.%d.%s", session.number(), static_cast<int>(session.keyNumber), session.userId.c_str());
}

TalkSession* sessionAwaitingKey(const TalkSession& requester, std::string_view key, std::uint32_t now) {
    const int number = platform::ini::parseLeadingInt(key);
    TalkSession* waiting = number >= 0 ? server().session(static_cast<std::size_t>(number)) : nullptr;
    if (!waiting || waiting == &requester || waiting->phase != Phase::AwaitingKey || expired(*waiting, now))
        return nullptr;
    return platform::equalsInConstantTime(connectionKey(*waiting), key) ? waiting : nullptr;
}

void refuseConnectionKey(TalkSession& session) {
    sendError(session, ErrorCode::Failed);
    if (++session.keyAttempts < kMaxConnectionKeyAttempts) return;
    writeEvent(EventCode::LoginAttemptsExceeded, session.userId, session.peerAddress);
    session.send("Login incorrect.\r\n");
    session.close();
}

void expireConnectionKeys(std::uint32_t tick) {
    while (!issuedKeys.empty()) {
        const IssuedKey oldest = issuedKeys.front();
        TalkSession* waiting = waitingSession(oldest);
        if (waiting && !expired(*waiting, tick)) return;
        issuedKeys.pop_front();
        if (waiting) server().destroySession(*waiting);
    }
}

void forgetConnectionKeys() { issuedKeys.clear(); }

} // namespace nalo::kernel
