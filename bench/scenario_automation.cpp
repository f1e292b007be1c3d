// Automation: keep-alive HTTP connections to the automation API, calling GetStateCode and
// SendCommand (polling a relay session that a user is logged in on) as fast as the server
// answers, or at a given rate; requests per second, their latency and the server's CPU per
// request.
#include "automation_pool.h"
#include "chat_traffic.h"
#include "load_target.h"
#include "process_figures.h"
#include "scenarios.h"

#include <cstdio>

namespace nalo::bench {

// Finds the automation API's port and token. Only a server started here has a work space root to
// read them from, and the wait for them lasts at most ten seconds. Each of the two failures prints
// its own reason under the scenario's name, and the result is empty in both cases.
std::optional<AutomationEndpoint> automationEndpointOf(const LoadTarget& target, const char* scenario) {
    const auto root = target.workSpaceRoot();
    const auto endpoint = root ? readAutomationEndpoint(*root, std::chrono::seconds(10)) : std::nullopt;
    if (!root) std::fprintf(stderr, "%s: the automation API is measured on a server started here\n", scenario);
    else if (!endpoint) std::fprintf(stderr, "%s: the server shows no automation port and token\n", scenario);
    return endpoint;
}

int runAutomation(const LoadOptions& options) {
    const int connections = static_cast<int>(options.integer("connections", 8));
    // Defaults to 0 and is passed to the pool unchanged.
    const double rate = options.number("rate", 0);
    const double warmup = options.number("warmup", 0.5);
    const double duration = options.number("duration", 3);

    LoadTarget target(options, {.users = 1});
    const auto endpoint = automationEndpointOf(target, "automation");
    if (!endpoint) return 1;
    // The relay session logs in as user 0, the only user this target was created with.
    auto calls = relayPollingCalls(*endpoint, BenchWorkSpace::userId(0));
    if (!calls) {
        std::fprintf(stderr, "automation: the relay session could not be opened and logged in\n");
        return 1;
    }
    AutomationPool pool(*endpoint, connections, rate, std::move(*calls));
    // Turns fractional seconds from the options into the clock's own duration, so a warmup of 0.5
    // becomes half a second.
    const auto seconds = [](double value) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(value));
    };
    // The warm-up runs before measuring is switched on and before the first CPU reading, so its
    // requests count in neither.
    pool.run(Clock::now() + seconds(warmup));
    const CpuTimes before = cpuTimes(target.pid());
    pool.measure(true);
    pool.run(Clock::now() + seconds(duration));
    pool.measure(false);
    const CpuTimes after = cpuTimes(target.pid());

    const AutomationFigures& figures = pool.figures();
    const double requests = static_cast<double>(figures.requests);
    // This is -1 when either reading failed. Otherwise it is the user plus system time between the
    // readings: 1.2 s before and 1.5 s after give 0.3 s.
    const double cpu = before.user < 0 || after.user < 0 ? -1 : after.user + after.system - before.user - before.system;
    FigureLine line("automation");
    line.add("server", target.label())
        .add("connections", connections)
        .add("rate", rate, 0)
        .add("seconds", figures.seconds, 2)
        .add("requests", static_cast<long long>(figures.requests))
        .addQuotient("requests_per_s", requests, figures.seconds, 0);
    addLatencyFigures(line, figures.latency);
    // For example, 0.3 s of server CPU over 30,000 requests gives 10 microseconds per request.
    line.addQuotient("cpu_us_per_request", cpu * 1e6, requests, 3)
        .addQuotient("server_cpu_percent", cpu * 100, figures.seconds, 0)
        .add("failures", static_cast<long long>(figures.failures));
    // A run counts as complete only with at least one request and no failures.
    const bool complete = figures.failures == 0 && figures.requests > 0;
    // The outcome of stopping is reported but does not change the exit code.
    line.add("complete", complete ? "yes" : "no").add("stopped", target.stop() ? "clean" : "killed");
    line.print();
    return complete ? 0 : 1;
}

} // namespace nalo::bench
