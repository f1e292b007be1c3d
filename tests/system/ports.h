#pragma once
#include <vector>

#include <sys/types.h>

namespace nalo::systest {

// A loopback port that nothing listens on at the moment of asking (the system's pick of a
// free port, released again), for a setting that cannot ask for any free port itself.
int freeLoopbackPort();

// The TCP ports that the process listens on, in ascending order.
std::vector<int> listeningPorts(pid_t pid);

} // namespace nalo::systest
