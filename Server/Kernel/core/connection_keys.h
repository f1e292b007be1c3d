#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The keys with which a multi-server login is finished on a new connection:
// "slot.number.id", the number drawn at random, valid for a minute and for three
// wrong guesses per connection.
namespace nalo::kernel {

class TalkSession;

inline constexpr std::uint32_t kConnectionKeyLifetimeMs = 60'000;
inline constexpr int kMaxConnectionKeyAttempts = 3;

// Draws the session's key, issued at `now` (a tick); false when no random number can be had.
bool issueConnectionKey(TalkSession& session, std::uint32_t now);
// The key of a session that waits for it.
std::string connectionKey(const TalkSession& session);
// The session that waits for `key`, when the key is right and younger than a minute at
// `now`; otherwise nullptr.
TalkSession* sessionAwaitingKey(const TalkSession& requester, std::string_view key, std::uint32_t now);
// Answers a wrong key; the third on the connection closes it.
void refuseConnectionKey(TalkSession& session);

// The tick's job: sessions whose key is a minute old are closed and their records freed.
void expireConnectionKeys(std::uint32_t tick);
// Forgets every key issued (when every session has been closed).
void forgetConnectionKeys();

} // namespace nalo::kernel
