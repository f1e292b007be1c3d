#pragma once
#include "Kernel/core/session_phase.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The keys with which a call goes on over a call connection in multi-server mode:
// "slot.call.id.RANDOM", made of the slot and the user id of the session handed the
// key, the call's id and 64 bits from the cryptographic source. The random part stays
// with that session until the key is used, the call ends or the session closes.
namespace nalo::kernel {

struct Call;
class TalkSession;

// The keys a session keeps at once; a newer key pushes out its oldest.
inline constexpr std::size_t kMaxCallKeysPerSession = 16;

// The random part of a new key; nullopt when the source gives none.
std::optional<std::uint64_t> drawCallKeySecret();
// Keeps `secret` with the holder for the call and returns the key.
std::string issueCallKey(TalkSession& holder, Call& call, std::uint64_t secret);

// The session in the key's slot, when it is in one of `phases` and is not the requester.
TalkSession* keySlotSession(const TalkSession& requester, std::string_view key, std::initializer_list<Phase> phases);
// The call id of a key (its second number).
int keyCallId(std::string_view key);
// Whether `key` is, byte for byte, the key the holder was handed for the call.
bool holdsCallKey(const TalkSession& holder, int callId, std::string_view key);
// A key is used once.
void consumeCallKey(TalkSession& holder, int callId);
// The call ended: every holder of one of its keys forgets it.
void forgetCallKeys(const Call& call);

// "<name> call,address,port,key": the head of "#callkey", "#ringkey" and "#ringexkey",
// with the listener's address and port.
std::string keyLineHead(const char* name, int callId, std::string_view key);

} // namespace nalo::kernel
