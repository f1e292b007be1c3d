#pragma once
#include "Service/service_options.h"

// --control CODE of the monitor host: the code goes to the running instance through its
// control socket. A short-lived process of its own, so it waits (within a bound).
namespace nalo::monitor {

// Prints the instance's answer and returns 0, or 1 when the code was refused or the
// instance could not be reached (the reason on standard error).
int sendMonitorControl(const service::ServiceOptions& options);

} // namespace nalo::monitor
