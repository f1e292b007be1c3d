/*
 * Keeps one failure table for the whole process, keyed by client address. passCommand asks
 * passwordsLockedFor before comparing a password, and refusePassword calls noteFailedPassword
 * after a wrong one. The limit is read from the settings on every call, so a change takes effect
 * at once. A periodic tick calls forgetPassedLoginFailures to drop stale addresses.
 */
#include "Kernel/core/login_limits.h"

#include "Kernel/core/event_log.h"
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_session.h"
#include "Platform/clock.h"

#include <algorithm>

namespace nalo::kernel {
namespace {

constexpr int kDefaultFailuresPerMinute = 20;

LoginFailureTable failuresByAddress;

int failuresPerMinute() { return settings::serverInt("LoginFailuresPerMinute", kDefaultFailuresPerMinute); }

} // namespace

// A limit of 0 or less disables locking. An address whose minute has passed is unlocked even
// before forgetPassed removes it.
bool LoginFailureTable::locked(std::string_view address, std::uint32_t now, int limit) const {
    if (limit <= 0) return false;
    const auto found = entries_.find(keyOf(address));
    return found != entries_.end() && !passed(found->second, now) && found->second.failures >= limit;
}

// A new address may first evict another to stay within capacity. An address whose minute has
// passed starts a fresh minute at zero. The result is true only when the count equals the limit:
// with the limit at 20, the twentieth failure returns true and any later one returns false, so the
// event is logged once per minute.
bool LoginFailureTable::noteFailure(std::string_view address, std::uint32_t now, int limit) {
    if (limit <= 0) return false;
    std::string key = keyOf(address);
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        makeRoom(now);
        found = entries_.emplace(std::move(key), Entry{now, 0}).first;
    } else if (passed(found->second, now)) {
        found->second = Entry{now, 0};
    }
    return ++found->second.failures == limit;
}

void LoginFailureTable::forgetPassed(std::uint32_t now) {
    std::erase_if(entries_, [now](const auto& entry) { return passed(entry.second, now); });
}

// Called before a new address is added: first the passed minutes go, then, if the table
// is still full, the address whose minute began first.
void LoginFailureTable::makeRoom(std::uint32_t now) {
    if (entries_.size() < capacity_) return;
    forgetPassed(now);
    if (entries_.size() < capacity_ || entries_.empty()) return;
    // Ages are unsigned differences from `now`, so a wrap of the millisecond tick still ranks
    // entries correctly. The greatest age is the address whose minute began first.
    const auto oldest = std::max_element(entries_.begin(), entries_.end(), [now](const auto& a, const auto& b) {
        return now - a.second.minuteStart < now - b.second.minuteStart;
    });
    entries_.erase(oldest);
}

bool passwordsLockedFor(const TalkSession& session) {
    return failuresByAddress.locked(session.peerAddress, platform::clock::tick(), failuresPerMinute());
}

bool noteFailedPassword(const TalkSession& session) {
    if (!failuresByAddress.noteFailure(session.peerAddress, platform::clock::tick(), failuresPerMinute()))
        return false;
    writeEvent(EventCode::LoginAttemptsExceeded, session.userId, session.peerAddress);
    return true;
}

void forgetPassedLoginFailures(std::uint32_t tick) { failuresByAddress.forgetPassed(tick); }

void resetLoginFailures() { failuresByAddress.clear(); }

} // namespace nalo::kernel
