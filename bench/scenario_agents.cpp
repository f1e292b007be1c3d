// Agents: N callers, each in a call with the echo agent. First everybody is quiet for a
// while (the agents wait in GetChat) and the server's CPU time is taken; then every caller
// sends with a window, and a message counts when the agent's answer comes back to it:
// the round trip caller -> agent -> caller.
#include "bench_work_space.h"
#include "talking_crowd.h"
#include "scenarios.h"

#include <cstdio>

namespace nalo::bench {

namespace {

class AgentCalls final : public TalkingCrowd {
public:
    AgentCalls(LoadTarget& target, int callers, const TrafficSettings& settings)
        : TalkingCrowd(target, callers, 200, settings), callIds_(static_cast<std::size_t>(callers), 0),
          connected_(static_cast<std::size_t>(callers), false) {}

    // Every caller calls the agent; true once the agent has answered them all.
    bool callAll(Clock::duration limit) {
        for (int caller = 0; caller < size(); ++caller)
            loop_.send(static_cast<std::size_t>(caller), flavour().call(BenchWorkSpace::kAgentId));
        return runFor(limit, [&] { return connectedCount_ == size() || broken(); }) && !broken();
    }

private:
    void sendChat(int sender, const std::string& text) override {
        const auto client = static_cast<std::size_t>(sender);
        loop_.send(client, flavour().toPartner(callIds_[client], "", text));
    }

    void onReply(std::size_t client, const Reply& reply) override {
        switch (reply.kind) {
        case Reply::Kind::Message:
            // The caller's own line comes back at once; the agent's answer ends in "!".
            if (reply.text.ends_with('!')) countMessage(client, reply);
            break;
        case Reply::Kind::Joined: callIds_[client] = reply.number; break;  // "+OK <call id>"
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

int runAgents(const LoadOptions& options) {
    const int callers = static_cast<int>(options.integer("callers", 100));
    TrafficSettings settings;
    settings.senders = callers;
    settings.window = static_cast<int>(options.integer("window", 1));
    settings.warmup = options.number("warmup", 0.5);
    settings.duration = options.number("duration", 3);
    settings.textBytes = static_cast<int>(options.integer("text-bytes", 32));
    settings.receivers = 1;
    const double idleSeconds = options.number("hold", 3);

    LoadTarget target(options, {.users = callers, .agentCalls = callers});
    AgentCalls run(target, callers, settings);
    if (!run.logInAll(std::chrono::seconds(60)) || !run.callAll(std::chrono::seconds(120))) {
        std::fprintf(stderr, "agents: the calls could not be set up\n");
        return 1;
    }
    run.idle(std::chrono::milliseconds(500));  // the answers' lines have been sent
    const CpuTimes idleStart = cpuTimes(target.pid());
    run.idle(std::chrono::milliseconds(static_cast<long long>(idleSeconds * 1000)));
    const CpuTimes idleEnd = cpuTimes(target.pid());
    const double idleCpu = idleStart.user >= 0 && idleEnd.user >= 0
                               ? (idleEnd.user - idleStart.user) + (idleEnd.system - idleStart.system)
                               : -1;

    const bool complete = run.exchange(std::chrono::seconds(30));
    const TrafficFigures& figures = run.figures();
    FigureLine line("agents");
    line.add("server", target.label())
        .add("callers", callers)
        .add("window", settings.window)
        .add("idle_seconds", idleSeconds, 1)
        .addQuotient("idle_cpu_percent", idleCpu * 100, idleSeconds, 2);
    addExchangeFigures(line, figures);
    return printRunLine(line, run.lost(), run.failures(), complete);
}

} // namespace nalo::bench
