// Pairs: P two-person calls, both sides sending with a window; messages per second and
// their latency.
#include "paired_calls.h"
#include "scenarios.h"

#include <cstdio>

namespace nalo::bench {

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
    PairedCalls run(target, pairs, settings);
    if (!run.logInAll(std::chrono::seconds(60)) || !run.callAll(std::chrono::seconds(60))) {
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
