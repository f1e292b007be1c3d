// Idle: N sessions log in (at most C at a time between connect and login) and stay; the
// server's resident memory before and after, divided by N.
#include "crowd.h"
#include "figure_line.h"
#include "process_figures.h"
#include "scenarios.h"

#include <cstdio>

namespace nalo::bench {

// Reads sessions (default 10000) and concurrency (default 200) from the options and prints one
// figure line; returns 0 only when every session logged in within 120 seconds.
int runIdle(const LoadOptions& options) {
    const int sessions = static_cast<int>(options.integer("sessions", 10000));
    const int concurrency = static_cast<int>(options.integer("concurrency", 200));
    LoadTarget target(options, {.users = sessions});
    // Resident memory and CPU time are read only when the target reports a positive pid; otherwise
    // they stay -1, and so does every figure derived from them.
    const long before = target.pid() > 0 ? residentKiB(target.pid()) : -1;
    const double cpuBefore = target.pid() > 0 ? cpuSeconds(target.pid()) : -1;

    Crowd crowd(target, sessions, concurrency);
    const bool complete = crowd.logInAll(std::chrono::seconds(120));
    // Server CPU is measured across the logins only, before the hold starts.
    const double cpu = cpuBefore < 0 ? -1 : cpuSeconds(target.pid()) - cpuBefore;
    crowd.idle(std::chrono::milliseconds(static_cast<long>(options.number("hold", 1) * 1000)));
    // Read after the hold; e.g. 50000 KiB before and 90000 KiB after over 10000 sessions gives
    // kib_per_session 4.00.
    const long after = target.pid() > 0 ? residentKiB(target.pid()) : -1;

    FigureLine line("idle");
    line.add("server", target.label())
        .add("sessions", sessions)
        .add("concurrency", concurrency)
        .add("login_seconds", crowd.loginSeconds(), 2)
        .addQuotient("logins_per_s", complete ? sessions : -1, crowd.loginSeconds(), 0)
        .addQuotient("cpu_us_per_login", cpu * 1e6, sessions, 1)
        .add("rss_before_kib", before)
        .add("rss_after_kib", after)
        .add("kib_per_session", before < 0 || after < 0 ? -1 : static_cast<double>(after - before) / sessions, 2)
        .add("lost", crowd.lost())
        .add("failures", crowd.failures())
        .add("complete", complete ? "yes" : "no");
    line.print();
    if (!complete) std::fprintf(stderr, "idle: not every session logged in\n");
    return complete ? 0 : 1;
}

} // namespace nalo::bench
