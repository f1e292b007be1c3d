/*
 * Reads another process's CPU time and resident memory from its /proc files and turns clock ticks
 * into seconds. Any file that cannot be read or parsed gives -1 instead of an error.
 */
#include "process_figures.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace nalo::bench {

CpuTimes cpuTimes(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return {};
    // The command name in parentheses may hold spaces: count fields after its ')'.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return {};
    // The + 2 skips the ')' and the space after it, so the stream starts at the state field.
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    // After the name come state (3), ppid (4) ... utime (14) and stime (15).
    for (int number = 3; number < 14 && fields >> field; ++number) {}
    long long userTicks = 0, systemTicks = 0;
    if (!(fields >> userTicks >> systemTicks)) return {};
    // For example, 250 ticks at 100 ticks per second give 2.5 seconds.
    const auto ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return {static_cast<double>(userTicks) / ticksPerSecond, static_cast<double>(systemTicks) / ticksPerSecond};
}

double cpuSeconds(pid_t pid) {
    const CpuTimes times = cpuTimes(pid);
    // Only user is checked, because cpuTimes fills both fields or neither.
    return times.user < 0 ? -1 : times.user + times.system;
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    return -1;
}

} // namespace nalo::bench
