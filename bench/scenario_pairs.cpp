// Pairs: P two-person calls (user 2i calls user 2i+1, who answers), both sides sending
// with a window. A message counts when it reaches the partner.
#include "talking_crowd.h"
#include "scenarios.h"

#include <cstdio>

namespace nalo::bench {

namespace {

class Pairs final : public TalkingCrowd {
public:
    Pairs(LoadTarget& target, int pairs, const TrafficSettings& settings)
        : TalkingCrowd(target, 2 * pairs, 200, settings), callIds_(static_cast<std::size_t>(pairs), 0),
          connected_(static_cast<std::size_t>(2 * pairs), false) {}

    bool callAll() {
        if (flavour().call("x").empty()) return true;  // the protocol needs no calls
        for (int caller = 0; caller < size(); caller += 2)
            loop_.send(static_cast<std::size_t>(caller), flavour().call(id(static_cast<std::size_t>(caller + 1))));
        return runFor(std::chrono::seconds(60), [&] { return connectedCount_ == size() || broken(); }) && !broken();
    }

private:
    void sendChat(int sender, const std::string& text) override {
        const auto client = static_cast<std::size_t>(sender);
        loop_.send(client, flavour().toPartner(callIds_[client / 2], id(client ^ 1), text));
    }

    void onReply(std::size_t client, const Reply& reply) override {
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

    std::vector<int> callIds_;
    std::vector<bool> connected_;
    int connectedCount_ = 0;
};

} // namespace

int runPairs(const LoadOptions& options) {
    const int pairs = static_cast<int>(options.integer("pairs", 200));
    TrafficSettings settings;
    settings.senders = 2 * pairs;
    settings.window = static_cast<int>(options.integer("window", 1));
    settings.warmup = options.number("warmup", 0.5);
    settings.duration = options.number("duration", 3);
    settings.textBytes = static_cast<int>(options.integer("text-bytes", 32));
    settings.echoCounts = false;
    settings.receivers = 2;

    LoadTarget target(options, {.users = 2 * pairs});
    Pairs run(target, pairs, settings);
    if (!run.logInAll(std::chrono::seconds(60)) || !run.callAll()) {
        std::fprintf(stderr, "pairs: the calls could not be set up\n");
        return 1;
    }
    const bool complete = run.exchange(std::chrono::seconds(30));
    const TrafficFigures& figures = run.figures();
    const double messages = static_cast<double>(figures.deliveries);
    FigureLine line("pairs");
    line.add("server", target.label())
        .add("pairs", pairs)
        .add("window", settings.window)
        .add("seconds", figures.seconds, 2)
        .add("messages", static_cast<long long>(figures.deliveries))
        .addQuotient("messages_per_s", messages, figures.seconds, 0);
    addLatencyFigures(line, figures.latency);
    line.addQuotient("cpu_us_per_message", figures.serverCpuSeconds * 1e6, messages, 3)
        .addQuotient("server_cpu_percent", figures.serverCpuSeconds * 100, figures.seconds, 0)
        .add("lost", run.lost())
        .add("failures", run.failures())
        .add("complete", complete ? "yes" : "no");
    line.print();
    return complete ? 0 : 1;
}

} // namespace nalo::bench
