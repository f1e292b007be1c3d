// Fan-out: N members of the party room@, K of them sending. Every chat line a member
// receives is a delivery; the server's CPU time is divided by the deliveries.
#include "automation_pool.h"
#include "talking_crowd.h"
#include "scenarios.h"

#include <cstdio>

namespace nalo::bench {

namespace {

// Members of one party. After every member has joined, the senders send to the party, and each
// Message reply any member receives is counted as a delivery.
class Fanout final : public TalkingCrowd {
public:
    Fanout(LoadTarget& target, int members, const TrafficSettings& settings)
        : TalkingCrowd(target, members, members, settings), joined_(static_cast<std::size_t>(members), false) {}

    // Sends a join for every member, then waits up to sixty seconds for all of them. A broken
    // connection ends the wait early and returns false.
    bool joinAll() {
        for (int member = 0; member < size(); ++member)
            loop_.send(static_cast<std::size_t>(member), flavour().joinParty());
        return runFor(std::chrono::seconds(60), [&] { return joinedCount_ == size() || broken(); }) && !broken();
    }

private:
    void sendChat(int sender, const std::string& text) override {
        // Every sender addresses the same callId_, taken from a Joined reply.
        loop_.send(static_cast<std::size_t>(sender), flavour().toParty(callId_, text));
    }

    // Only a member's first Joined counts, so joinedCount_ reaches size() exactly when each member
    // has joined once.
    void onReply(std::size_t client, const Reply& reply) override {
        if (reply.kind == Reply::Kind::Message)
            countMessage(client, reply);
        else if (reply.kind == Reply::Kind::Joined && !joined_[client]) {
            joined_[client] = true;
            ++joinedCount_;
            // This is overwritten by each first join; sendChat uses whichever number came last.
            callId_ = reply.number;
        }
    }

    std::vector<bool> joined_;
    int joinedCount_ = 0;
    int callId_ = 0;
};

} // namespace

int runFanout(const LoadOptions& options) {
    const int members = static_cast<int>(options.integer("members", 50));
    TrafficSettings settings;
    // The number of senders is capped at the number of members: asking for 80 senders with 50
    // members gives 50.
    settings.senders = static_cast<int>(std::min<long>(members, options.integer("senders", members)));
    settings.window = static_cast<int>(options.integer("window", 1));
    settings.rate = options.number("rate", 0);
    settings.messages = options.integer("messages", 0);
    settings.warmup = options.number("warmup", 0.5);
    settings.duration = options.number("duration", 3);
    settings.textBytes = static_cast<int>(options.integer("text-bytes", 32));
    settings.receivers = members;

    // Automation requests beside the chat: a relay session logged in as one more user.
    const double automationRate = options.number("automation-rate", 0);
    // The extra user gets index members, so with 50 members users 0 to 49 join the party and user
    // 50 holds the relay session.
    const int users = automationRate > 0 ? members + 1 : members;

    LoadTarget target(options, {.users = users, .partyLimit = members});
    Fanout fanout(target, members, settings);
    // Logging in must come before joining, and both must succeed before any traffic runs.
    if (!fanout.logInAll(std::chrono::seconds(60)) || !fanout.joinAll()) {
        std::fprintf(stderr, "fanout: the members could not log in and join\n");
        return 1;
    }
    std::optional<BackgroundAutomation> automation;
    // The background requests start after the joins and before the exchange, so they run alongside
    // the chat traffic.
    if (automationRate > 0) {
        const auto endpoint = automationEndpointOf(target, "fanout");
        auto calls = endpoint ? relayPollingCalls(*endpoint, BenchWorkSpace::userId(members)) : std::nullopt;
        if (!calls) {
            std::fprintf(stderr, "fanout: no automation requests can run beside it\n");
            return 1;
        }
        automation.emplace(*endpoint, 8, automationRate, std::move(*calls));
    }
    // A fixed message count may need up to ten minutes; a timed run gets thirty seconds.
    const auto limit = settings.messages > 0 ? std::chrono::seconds(600) : std::chrono::seconds(30);
    const bool complete = fanout.exchange(limit);
    // The pointer refers into automation, which lives until the function returns.
    const AutomationFigures* beside = automation ? &automation->finish() : nullptr;
    const TrafficFigures& figures = fanout.figures();
    const double deliveries = static_cast<double>(figures.deliveries);
    FigureLine line("fanout");
    line.add("server", target.label())
        .add("members", members)
        .add("senders", settings.senders)
        .add("window", settings.window)
        .add("rate", settings.rate, 0)
        .add("seconds", figures.seconds, 2)
        .add("messages", static_cast<long long>(figures.sent))
        .add("deliveries", static_cast<long long>(figures.deliveries))
        .addQuotient("deliveries_per_s", deliveries, figures.seconds, 0)
        .addQuotient("messages_per_s", static_cast<double>(figures.sent), figures.seconds, 0);
    addLatencyFigures(line, figures.latency);
    // For example, 2 s of server CPU over 1,000,000 deliveries gives 2 microseconds per delivery.
    line.addQuotient("cpu_us_per_delivery", figures.serverCpuSeconds * 1e6, deliveries, 3)
        .addQuotient("server_cpu_percent", figures.serverCpuSeconds * 100, figures.seconds, 0)
        .add("automation_rate", automationRate, 0);
    if (beside) {
        // The percentile is divided by 1000 to be reported in microseconds.
        line.addQuotient("automation_requests_per_s", static_cast<double>(beside->requests), beside->seconds, 0)
            .add("automation_p99_us", static_cast<double>(beside->latency.percentile(0.99)) / 1000, 1)
            .add("automation_failures", static_cast<long long>(beside->failures));
    }
    line.add("lost", fanout.lost())
        .add("failures", fanout.failures())
        .add("complete", complete ? "yes" : "no");
    // Stopping comes before printing so that the line can report it; the exit code still depends
    // only on complete.
    const bool stoppedCleanly = target.stop();
    line.add("stopped", stoppedCleanly ? "clean" : "killed");
    line.print();
    return complete ? 0 : 1;
}

} // namespace nalo::bench
