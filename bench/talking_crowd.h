#pragma once
#include "chat_traffic.h"
#include "crowd.h"

#include <string>

namespace nalo::bench {

// A crowd whose members exchange chat messages once they are in their calls: the
// traffic, its figures and the loop until it is done, shared by the fan-out and pairs
// scenarios.
class TalkingCrowd : public Crowd {
public:
    TalkingCrowd(LoadTarget& target, int sessions, int concurrency, const TrafficSettings& settings)
        : Crowd(target, sessions, concurrency),
          traffic_(settings, target.pid(), [this](int sender, const std::string& text) { sendChat(sender, text); }) {}

    // Sends until the traffic is done or `limit` ran out, then waits for what is in flight.
    bool exchange(Clock::duration limit) {
        traffic_.start(Clock::now());
        started_ = true;
        runFor(limit, [&] { return !traffic_.sending() || broken(); });
        traffic_.stop(Clock::now());
        runFor(limit, [&] { return traffic_.finished() || broken(); });
        return traffic_.finished();
    }

    const TrafficFigures& figures() const { return traffic_.figures(); }

protected:
    // Sends one chat text of `sender` into its call.
    virtual void sendChat(int sender, const std::string& text) = 0;

    bool broken() const { return failures_ + lost() > 0; }
    void countMessage(std::size_t client, const Reply& reply) {
        traffic_.onMessage(static_cast<int>(client), reply.text, loop_.readTime());
    }

    Clock::time_point onTurn(Clock::time_point now) override {
        return started_ ? traffic_.onTurn(now) : Clock::time_point::max();
    }

private:
    bool started_ = false;
    ChatTraffic traffic_;
};

} // namespace nalo::bench
