/*
 * Turns a snapshot of the work space's settings into the two endpoints and the token that a check
 * uses. Each port prefers the one the running server recorded under [Monitor] and otherwise falls
 * back to the configured key or a default. connectAddress maps each address to one a client can
 * dial.
 */
#include "Monitor/Library/monitor_targets.h"

namespace nalo::monitor {
namespace {

constexpr int kDefaultChatPort = 2222;
constexpr int kDefaultAutomationPort = 2223;

int portOf(const platform::ini::Snapshot& settings, std::string_view boundKey, std::string_view section,
           std::string_view key, int fallback) {
    // A recorded port that is 0, negative or missing counts as not recorded.
    const int bound = settings.readInt("Monitor", boundKey, 0);
    return bound > 0 ? bound : settings.readInt(section, key, fallback);
}

} // namespace

std::string Endpoint::text() const {
    // Any colon marks IPv6, which gets brackets: "::1" with 2222 gives "[::1]:2222".
    const bool ipv6 = address.find(':') != std::string::npos;
    return (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::string connectAddress(std::string_view address) {
    // A wildcard bind becomes the loopback of the same family; an empty address, as from a missing
    // [Monitor] Ip, also means 127.0.0.1.
    if (address.empty() || address == "0.0.0.0") return "127.0.0.1";
    if (address == "::" || address == "[::]") return "::1";
    const bool bracketed = address.size() > 2 && address.front() == '[' && address.back() == ']';
    // "[fe80::1]" becomes "fe80::1", so make_address can read it; "[]" has size 2 and is kept as
    // it is.
    if (bracketed) address = address.substr(1, address.size() - 2);
    return std::string(address);
}

MonitorTargets readTargets(const platform::ini::Snapshot& settings) {
    MonitorTargets targets;
    targets.chat = {connectAddress(settings.readString("Monitor", "Ip", "")),
                    portOf(settings, "Port", "SeverInfo", "AdminPortNumber", kDefaultChatPort)};
    targets.automation = {connectAddress(settings.readString("Automation", "Address", "127.0.0.1")),
                          portOf(settings, "AutomationPort", "Automation", "Port", kDefaultAutomationPort)};
    targets.token = settings.readString("Automation", "Token", "");
    return targets;
}

} // namespace nalo::monitor
