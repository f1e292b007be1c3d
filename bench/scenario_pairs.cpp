// Pairs: P two-person calls, both sides sending with a window; messages per second and
// their latency.
#include "paired_calls.h"
#include "scenarios.h"

#include <cstdio>

namespace nalo::bench {

// Two users per pair, so both senders and logged-in users number 2 × pairs; the default 200 pairs
// gives 400.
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
    // Logins and call setup each get 60 seconds; if either fails, the run ends with exit code 1
    // before any traffic or figure line.
    if (!run.logInAll(std::chrono::seconds(60)) || !run.callAll(std::chrono::seconds(60))) {
        std::fprintf(stderr, "pairs: the calls could not be set up\n");
        return 1;
    }
    // The exchange gets 30 seconds; whether it completed, with the lost and failure counts,
    // decides the exit code.
    const bool complete = run.exchange(std::chrono::seconds(30));
    const TrafficFigures& figures = run.figures();
    FigureLine line("pairs");
    line.add("server", target.label())
        .add("pairs", pairs)
        .add("window", settings.window);
    addExchangeFigures(line, figures);
    return printRunLine(line, run.lost(), run.failures(), complete);
}

} // namespace nalo::bench
