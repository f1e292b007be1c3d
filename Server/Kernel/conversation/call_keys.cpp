/*
 * Issues and checks call keys. Only the 64-bit secret is stored, per session and call; the full
 * key is rebuilt from the holder's slot and user id whenever one is checked. Each call records the
 * sessions holding its keys, so forgetCallKeys can clear them when it ends. A check and a consume
 * are separate steps, taken in that order by the callers.
 */
#include "Kernel/conversation/call_keys.h"

#include "Kernel/conversation/call.h"
#include "Kernel/core/talk_server.h"
#include "Kernel/core/text.h"
#include "Platform/constant_time.h"
#include "Platform/ini.h"
#include "Platform/random.h"

#include <algorithm>

namespace nalo::kernel {
namespace {

std::string keyText(const TalkSession& holder, int callId, std::uint64_t secret) {
    // For slot 3, call 12, user id "u7" and secret 0x1A the key is "3.12.u7.000000000000001A".
    return format("%d.%d.", holder.number(), callId) + holder.userId +
           format(".%016llX", static_cast<unsigned long long>(secret));
}

const CallKeySecret* secretFor(const TalkSession& holder, int callId) {
    const auto& secrets = holder.callKeySecrets;
    const auto found = std::find_if(secrets.begin(), secrets.end(),
                                    [callId](const CallKeySecret& secret) { return secret.callId == callId; });
    return found == secrets.end() ? nullptr : &*found;
}

} // namespace

std::optional<std::uint64_t> drawCallKeySecret() {
    std::uint64_t secret = 0;
    // A failing random source yields nullopt, so callers refuse rather than issue a key.
    if (!platform::random::fill(&secret, sizeof secret)) return std::nullopt;
    return secret;
}

std::string issueCallKey(TalkSession& holder, Call& call, std::uint64_t secret) {
    auto& secrets = holder.callKeySecrets;
    // An earlier key of this session for the same call is dropped first, so a session holds at
    // most one per call.
    consumeCallKey(holder, call.id);
    // At the limit the oldest secret, at the front, is evicted before the new one is appended.
    if (secrets.size() >= kMaxCallKeysPerSession) secrets.erase(secrets.begin());
    secrets.push_back({call.id, secret});
    // The holder is listed once per call, however many keys it is handed.
    if (std::find(call.keyHolders.begin(), call.keyHolders.end(), holder.handle()) == call.keyHolders.end())
        call.keyHolders.push_back(holder.handle());
    return keyText(holder, call.id, secret);
}

TalkSession* keySlotSession(const TalkSession& requester, std::string_view key, std::initializer_list<Phase> phases) {
    // The slot is the key's leading number; a negative one names no session, and a requester
    // naming its own slot is refused.
    const int number = platform::ini::parseLeadingInt(key);
    TalkSession* holder = number >= 0 ? server().session(static_cast<std::size_t>(number)) : nullptr;
    if (!holder || holder == &requester) return nullptr;
    return std::find(phases.begin(), phases.end(), holder->phase) == phases.end() ? nullptr : holder;
}

int keyCallId(std::string_view key) {
    const std::size_t dot = key.find('.');
    // With no dot the id is 0, which holdsCallKey rejects; "3.12.u7.…" parses "12.u7.…" and gives
    // 12.
    return dot == std::string_view::npos ? 0 : platform::ini::parseLeadingInt(key.substr(dot + 1));
}

bool holdsCallKey(const TalkSession& holder, int callId, std::string_view key) {
    const CallKeySecret* secret = callId > 0 ? secretFor(holder, callId) : nullptr;
    // A holder whose slot or user id changed since issue rebuilds a different key, so the check
    // fails.
    return secret && platform::equalsInConstantTime(keyText(holder, callId, secret->random), key);
}

void consumeCallKey(TalkSession& holder, int callId) {
    std::erase_if(holder.callKeySecrets, [callId](const CallKeySecret& secret) { return secret.callId == callId; });
}

void forgetCallKeys(const Call& call) {
    // Holders whose session has closed are skipped; their secrets were stored in that session.
    for (const SessionHandle handle : call.keyHolders)
        if (TalkSession* holder = server().session(handle)) consumeCallKey(*holder, call.id);
}

std::string keyLineHead(const char* name, int callId, std::string_view key) {
    const auto& listener = server().listener();
    return format("%s %d,%s,%d,", name, callId, listener.boundAddress().c_str(), listener.port()) + std::string(key);
}

} // namespace nalo::kernel
