/*
 * Builds the automation endpoint's settings from the [Automation] section. It fills in defaults
 * and makes a bearer token when none is stored. It also records the port the endpoint listens on
 * among the monitor values.
 */
#include "Kernel/directory/automation_settings.h"

#include "Kernel/core/monitor_status.h"
#include "Kernel/core/settings.h"
#include "Platform/hex.h"
#include "Platform/random.h"

#include <array>
#include <cstdint>

namespace nalo::kernel::automation {
namespace {

constexpr const char* kSection = "Automation";

// 256 bits from the cryptographic source, as 64 hexadecimal digits.
std::optional<std::string> newToken() {
    std::array<std::uint8_t, 32> bytes{};
    // If the random source fails, no token is made, and endpointSettings then returns nullopt.
    if (!platform::random::fill(bytes.data(), bytes.size())) return std::nullopt;
    return platform::hex::encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

std::optional<EndpointSettings> endpointSettings() {
    EndpointSettings endpoint;
    endpoint.address = settings::readText(kSection, "Address");
    // An empty Address falls back to the loopback address.
    if (endpoint.address.empty()) endpoint.address = "127.0.0.1";
    endpoint.port = settings::readInt(kSection, "Port", kDefaultEndpointPort);
    endpoint.requestSeconds = settings::readInt(kSection, "RequestSeconds", kDefaultRequestSeconds);
    // A RequestSeconds of zero or below falls back to the default of 30.
    if (endpoint.requestSeconds < 1) endpoint.requestSeconds = kDefaultRequestSeconds;
    endpoint.token = settings::readText(kSection, "Token");
    // A new token is made only the first time; after it is written back, later calls read the
    // stored one.
    if (endpoint.token.empty()) {
        std::optional<std::string> token = newToken();
        if (!token) return std::nullopt;
        endpoint.token = std::move(*token);
        // A token that only the server knows would lock every client out.
        if (!settings::writeText(kSection, "Token", endpoint.token)) return std::nullopt;
    }
    return endpoint;
}

void recordEndpointPort(int port) { monitor::writeValue("AutomationPort", std::to_string(port)); }

} // namespace nalo::kernel::automation
