#pragma once
#include "Service/service_host.h"

namespace nalo::monitor {

// NALOMonitorServ on the command line: the chat server's options without --call, its own
// unit, and --control through the control socket.
const service::ServiceHost& monitorHost();

// The service name, which starts every service message of the host.
inline constexpr const char* kServiceName = "NALOTalk Monitor";

} // namespace nalo::monitor
