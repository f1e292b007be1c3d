/*
 * Sets up the two-person calls and handles the replies for them. callAll has each even client call
 * the next odd one. onReply answers every Ringing with the call number it carries and counts each
 * client only on its first Connected. sendChat finds the partner by flipping the lowest bit of the
 * sender's index.
 */
#include "paired_calls.h"

namespace nalo::bench {

PairedCalls::PairedCalls(LoadTarget& target, int pairs, const TrafficSettings& settings)
    : TalkingCrowd(target, 2 * pairs, 200, settings), callIds_(static_cast<std::size_t>(pairs), 0),
      connected_(static_cast<std::size_t>(2 * pairs), false) {}

bool PairedCalls::callAll(Clock::duration limit) {
    // An empty call command from the flavour means no call is placed, so this returns true at
    // once.
    if (flavour().call("x").empty()) return true;  // the protocol needs no calls
    for (int caller = 0; caller < size(); caller += 2)
        loop_.send(static_cast<std::size_t>(caller), flavour().call(id(static_cast<std::size_t>(caller + 1))));
    // Stops on all 2*pairs connected or on a break; a break still yields false.
    return runFor(limit, [&] { return connectedCount_ == size() || broken(); }) && !broken();
}

void PairedCalls::sendChat(int sender, const std::string& text) {
    const auto client = static_cast<std::size_t>(sender);
    // For client 5, client ^ 1 is 4 and client / 2 is pair 2, which is shared by both sides.
    loop_.send(client, flavour().toPartner(callIds_[client / 2], id(client ^ 1), text));
}

void PairedCalls::onReply(std::size_t client, const Reply& reply) {
    switch (reply.kind) {
    case Reply::Kind::Message: countMessage(client, reply); break;
    case Reply::Kind::Ringing:
        callIds_[client / 2] = reply.number;
        loop_.send(client, flavour().answer(reply.number));
        break;
    case Reply::Kind::Connected:
        if (!connected_[client]) {
            connected_[client] = true;
            ++connectedCount_;
        }
        break;
    default: break;
    }
}

} // namespace nalo::bench
