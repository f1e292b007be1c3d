// Calls: N clients in N/2 two-person calls, each client sending one message a second to
// its partner; the server's CPU time per message shows whether the cost of a message
// depends on the number of calls in progress.
#include "paired_calls.h"
#include "scenarios.h"

#include <cstdio>

namespace nalo::bench {

int runCalls(const LoadOptions& options) {
    const int pairs = static_cast<int>(options.integer("clients", 10000) / 2);
    TrafficSettings settings;
    settings.senders = 2 * pairs;
    // One message per client and second unless told otherwise (messages per second in all).
    settings.rate = options.number("rate", settings.senders);
    settings.warmup = options.number("warmup", 1);
    settings.duration = options.number("duration", 10);
    settings.textBytes = static_cast<int>(options.integer("text-bytes", 32));
    settings.echoCounts = false;
    settings.receivers = 2;

    LoadTarget target(options, {.users = 2 * pairs});
    PairedCalls run(target, pairs, settings);
    // A server whose call set-up grows with the calls in progress takes minutes here.
    if (pairs <= 0 || !run.logInAll(std::chrono::seconds(120)) || !run.callAll(std::chrono::minutes(20))) {
        std::fprintf(stderr, "calls: the calls could not be set up\n");
        return 1;
    }
    const bool complete = run.exchange(std::chrono::seconds(60));
    const TrafficFigures& figures = run.figures();
    FigureLine line("calls");
    line.add("server", target.label())
        .add("clients", 2 * pairs)
        .add("calls", pairs)
        .add("rate", settings.rate, 0);
    addExchangeFigures(line, figures);
    return printRunLine(line, run.lost(), run.failures(), complete);
}

} // namespace nalo::bench
