#pragma once
// What /proc tells about another process: its CPU time and its resident memory.
#include <sys/types.h>

namespace nalo::bench {

// User plus system CPU time of all threads of the process so far, in seconds (clock-tick
// resolution); -1 when the process cannot be read.
double cpuSeconds(pid_t pid);
// VmRSS in KiB; -1 when the process cannot be read.
long residentKiB(pid_t pid);

} // namespace nalo::bench
