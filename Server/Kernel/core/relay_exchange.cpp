// Relay sessions: sessions without a socket that a web application drives for a browser
// visitor, one exchange at a time. The session key is the visitor's only credential.
#include "Kernel/core/talk_server.h"

#include "Kernel/core/text.h"
#include "Platform/constant_time.h"
#include "Platform/hex.h"
#include "Platform/ini.h"
#include "Platform/random.h"

#include <cstdint>

namespace nalo::kernel {
namespace {

constexpr std::string_view kClose = "#close\r\n";
constexpr std::size_t kKeySecretBytes = 8;  // 16 hexadecimal digits

// The secret part of a session key, from the cryptographic source; empty when it gives none.
std::string keySecret() {
    std::uint8_t bytes[kKeySecretBytes];
    if (!platform::random::fill(bytes, sizeof bytes)) return {};
    return platform::hex::encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes),
                                 platform::hex::Case::Upper);
}

bool holdsKey(const TalkSession& session, std::string_view key) {
    return !session.relayKey.empty() && platform::equalsInConstantTime(session.relayKey, key);
}

// The command line as a network client could have sent it: up to its first line feed,
// without control bytes.
std::string receivedLine(std::string_view line) {
    line = line.substr(0, line.find('\n'));
    std::string printable;
    printable.reserve(line.size());
    for (const char byte : line)
        if (static_cast<std::uint8_t>(byte) >= 32) printable += byte;
    return printable;
}

} // namespace

int TalkServer::relayExchange(std::string_view key, std::string_view line, std::string_view clientAddress,
                              std::string& output, std::size_t limit) {
    platform::MessageLoop::instance().assertOnLoopThread();
    output.clear();
    const int keyNumber = platform::ini::parseLeadingInt(key);
    if (keyNumber <= 0) {
        openRelaySession(clientAddress, output);
        return 0;
    }
    if (TalkSession* live = relaySession(key)) {
        live->deliverLine(receivedLine(line));
        live->takeOutput(output, limit);
        return 0;
    }
    TalkSession* session = sessions_.at(static_cast<std::size_t>(keyNumber - 1));
    // A session that is closing still holds its key: the client gets what it left, then
    // the end. Closing clears the key, so a closed session's key gets the end alone.
    if (session && holdsKey(*session, key) && limit > kClose.size())
        session->takeOutput(output, limit - kClose.size());
    output += kClose;
    return 0;
}

TalkSession* TalkServer::relaySession(std::string_view key) const {
    const int keyNumber = platform::ini::parseLeadingInt(key);
    if (keyNumber <= 0) return nullptr;
    TalkSession* session = sessions_.at(static_cast<std::size_t>(keyNumber - 1));
    if (session && session->kind == SessionKind::Relay && session->isOpen() && holdsKey(*session, key)) return session;
    return nullptr;
}

TalkSession* TalkServer::loggedInRelaySession(std::string_view id) {
    for (TalkSession* session : sessionsOf(id))
        if (session->kind == SessionKind::Relay && session->phase == Phase::LoggedIn && session->isOpen() &&
            !session->relayKey.empty())
            return session;
    return nullptr;
}

bool TalkServer::takeRelayOutput(std::string_view key, std::string& output) {
    platform::MessageLoop::instance().assertOnLoopThread();
    TalkSession* session = relaySession(key);
    if (!session) return false;
    session->takeOutput(output, LineSession::kMaxUnsentOutput);
    return true;
}

void TalkServer::openRelaySession(std::string_view clientAddress, std::string& output) {
    TalkSession& session = createSession();
    session.makeRelay(std::string(clientAddress));
    session.connectedStep();
    const std::string secret = keySecret();
    if (secret.empty()) {
        destroySession(session);  // no key nobody could guess: no session
        return;
    }
    session.relayKey = format("%d-%s", session.number() + 1, secret.c_str());
    output = session.relayKey;
}

} // namespace nalo::kernel
