// nalo-load: drives a chat server over loopback with many clients from one thread and
// prints one line of figures per run. See bench/README.md and `nalo-load` without
// arguments.
#include "load_options.h"
#include "scenarios.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <exception>
#include <map>
#include <string>

namespace {

// As many descriptors as the hard limit allows, for this program and the server it starts.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

int main(int argc, char** argv) try {
    raiseDescriptorLimit();
    ::signal(SIGPIPE, SIG_IGN);
    const nalo::bench::LoadOptions options(argc, argv);
    const std::map<std::string, int (*)(const nalo::bench::LoadOptions&)> scenarios = {
        {"fanout", nalo::bench::runFanout},
        {"pairs", nalo::bench::runPairs},
        {"calls", nalo::bench::runCalls},
        {"idle", nalo::bench::runIdle},
        {"login", nalo::bench::runLogin},
        {"agents", nalo::bench::runAgents},
        {"automation", nalo::bench::runAutomation},
    };
    const auto scenario = scenarios.find(options.scenario());
    if (scenario == scenarios.end()) {
        std::fprintf(stderr, "%s\n", nalo::bench::LoadOptions::usage());
        return 2;
    }
    return scenario->second(options);
} catch (const std::exception& failure) {
    std::fprintf(stderr, "nalo-load: %s\n", failure.what());
    return 2;
}
