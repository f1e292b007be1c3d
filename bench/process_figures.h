#pragma once
// What /proc tells about another process: its CPU time and its resident memory.
#include <sys/types.h>

namespace nalo::bench {

// CPU time of all threads of the process so far, in seconds (clock-tick resolution): in
// the program itself and in the kernel on its behalf; -1 each when the process cannot be
// read.
struct CpuTimes {
    double user = -1;
    double system = -1;
};
CpuTimes cpuTimes(pid_t pid);
// User plus system time; -1 when the process cannot be read.
double cpuSeconds(pid_t pid);
// VmRSS in KiB; -1 when the process cannot be read.
long residentKiB(pid_t pid);

} // namespace nalo::bench
