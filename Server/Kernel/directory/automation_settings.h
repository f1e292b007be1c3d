#pragma once
#include <optional>
#include <string>

// The settings of the service host's automation endpoint, section [Automation] of
// SeverInfo.ini. Read and written on the loop thread through the kernel's settings, so
// that they never race the store's own writes of the file.
namespace nalo::kernel::automation {

struct EndpointSettings {
    std::string address;     // Address, default 127.0.0.1
    int port = 0;            // Port, default 2223; 0 takes a free port
    std::string token;       // Token: the bearer token every request must show
    int requestSeconds = 0;  // RequestSeconds, default 30: the time a client has for a request
};

inline constexpr int kDefaultEndpointPort = 2223;
inline constexpr int kDefaultRequestSeconds = 30;

// The settings. An empty Token is replaced by a new random one, written back with the
// file's other contents kept; nullopt when no token could be made or stored.
std::optional<EndpointSettings> endpointSettings();

// Records the port the endpoint listens on as [Monitor] AutomationPort.
void recordEndpointPort(int port);

} // namespace nalo::kernel::automation
