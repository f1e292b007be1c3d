#pragma once
// A crowd in two-person calls: user 2i calls user 2i+1, who answers; both sides then
// send chat messages to their partner. A message counts when it reaches the partner.
// Shared by the pairs scenario (a window per sender) and the calls scenario (a rate).
#include "talking_crowd.h"

#include <vector>

namespace nalo::bench {

class PairedCalls final : public TalkingCrowd {
public:
    PairedCalls(LoadTarget& target, int pairs, const TrafficSettings& settings);

    // Places every call and waits until both sides of each are connected, at most `limit`.
    bool callAll(Clock::duration limit);

private:
    void sendChat(int sender, const std::string& text) override;
    void onReply(std::size_t client, const Reply& reply) override;

    std::vector<int> callIds_;
    std::vector<bool> connected_;
    int connectedCount_ = 0;
};

} // namespace nalo::bench
