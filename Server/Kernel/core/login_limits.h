#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nalo::kernel {

class TalkSession;

// Failed passwords counted per client address, a minute at a time: the minute starts
// with an address's first failure; once the limit is reached within it, the address
// may not try again until it has passed. Addresses whose minute has passed are
// forgotten, and the table never holds more than its capacity.
class LoginFailureTable {
public:
    static constexpr std::uint32_t kMinuteMs = 60'000;
    static constexpr std::size_t kDefaultCapacity = 4096;
    // Longer address texts (only relay clients can name one) are cut to this.
    static constexpr std::size_t kMaxAddressLength = 64;

    explicit LoginFailureTable(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // True while `address` has `limit` failures in a minute that has not passed at `now`
    // (ticks in milliseconds). A limit of 0 or less locks nobody.
    bool locked(std::string_view address, std::uint32_t now, int limit) const;
    // Counts one failure at `now`; true when it is the one that reaches the limit.
    bool noteFailure(std::string_view address, std::uint32_t now, int limit);
    // Forgets the addresses whose minute has passed at `now`.
    void forgetPassed(std::uint32_t now);
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint32_t minuteStart = 0;
        int failures = 0;
    };
    static bool passed(const Entry& entry, std::uint32_t now) { return now - entry.minuteStart >= kMinuteMs; }
    static std::string keyOf(std::string_view address) { return std::string(address.substr(0, kMaxAddressLength)); }
    void makeRoom(std::uint32_t now);

    std::size_t capacity_;
    std::unordered_map<std::string, Entry> entries_;
};

// The server's limit of failed passwords per client address ([SeverInfo]
// LoginFailuresPerMinute, default 20; 0 switches it off), read at each use.
bool passwordsLockedFor(const TalkSession& session);
// Counts a wrong password of the session's address; when this one reaches the limit,
// logs the event of too many attempts and returns true.
bool noteFailedPassword(const TalkSession& session);
// The tick's job: forgets addresses whose minute has passed.
void forgetPassedLoginFailures(std::uint32_t tick);
// Forgets every address: a start begins with none.
void resetLoginFailures();

} // namespace nalo::kernel
