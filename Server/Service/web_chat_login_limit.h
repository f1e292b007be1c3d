#pragma once
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace nalo::service {

// How many logins each client address may try per minute: fixed one-minute windows, all
// addresses counted from the same start. The table forgets every address when a new
// window starts, and holds at most `maxAddresses`: the addresses beyond it share one count.
class WebChatLoginLimit {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kWindow{1};
    static constexpr std::size_t kMaxAddresses = 16384;

    explicit WebChatLoginLimit(int perMinute, std::size_t maxAddresses = kMaxAddresses);

    // Counts a login from `address` at `now`; false when it is over the limit.
    bool admit(std::string_view address, Clock::time_point now);
    std::size_t addressesHeld() const { return counts_.size(); }

private:
    int perMinute_;
    std::size_t maxAddresses_;
    Clock::time_point windowStart_{};
    bool started_ = false;
    std::unordered_map<std::string, int> counts_;
    int beyondTable_ = 0;  // the count the addresses share when the table is full
};

} // namespace nalo::service
