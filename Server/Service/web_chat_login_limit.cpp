#include "Service/web_chat_login_limit.h"

namespace nalo::service {
namespace {
// Longer texts are no address; they are cut so that no client grows the table's keys.
constexpr std::size_t kLongestAddress = 64;
} // namespace

WebChatLoginLimit::WebChatLoginLimit(int perMinute, std::size_t maxAddresses)
    : perMinute_(perMinute), maxAddresses_(maxAddresses) {}

bool WebChatLoginLimit::admit(std::string_view address, Clock::time_point now) {
    if (!started_ || now - windowStart_ >= kWindow) {
        started_ = true;
        windowStart_ = now;
        counts_.clear();
        beyondTable_ = 0;
    }
    address = address.substr(0, kLongestAddress);
    auto found = counts_.find(std::string(address));
    int* count = &beyondTable_;
    if (found != counts_.end())
        count = &found->second;
    else if (counts_.size() < maxAddresses_)
        count = &counts_.emplace(std::string(address), 0).first->second;
    if (*count >= perMinute_) return false;
    ++*count;
    return true;
}

} // namespace nalo::service
