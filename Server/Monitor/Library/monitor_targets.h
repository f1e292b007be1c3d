#pragma once
#include "Platform/ini.h"

#include <string>
#include <string_view>

// What the watchdog checks, from the work space's settings (Profile/SeverInfo.ini).
namespace nalo::monitor {

struct Endpoint {
    std::string address;
    int port = 0;
    std::string text() const;  // "127.0.0.1:2222", "[::1]:2222"
};

struct MonitorTargets {
    Endpoint chat;        // the chat port: where clients get the greeting
    Endpoint automation;  // the automation API
    std::string token;    // its bearer token
};

// The ports the running server bound ([Monitor] Port and AutomationPort, written at its
// start) come before the configured ones; a server bound to every interface is reached
// over loopback.
MonitorTargets readTargets(const platform::ini::Snapshot& settings);

// The address to connect to for a bound or configured one.
std::string connectAddress(std::string_view address);

} // namespace nalo::monitor
