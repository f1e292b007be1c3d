#include "Kernel/directory/automation_settings.h"

#include "Kernel/core/monitor_status.h"
#include "Kernel/core/settings.h"
#include "Platform/random.h"

#include <array>
#include <cstdint>

namespace nalo::kernel::automation {
namespace {

constexpr const char* kSection = "Automation";

// 256 bits from the cryptographic source, as 64 hexadecimal digits.
std::optional<std::string> newToken() {
    std::array<std::uint8_t, 32> bytes{};
    if (!platform::random::fill(bytes.data(), bytes.size())) return std::nullopt;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (const std::uint8_t byte : bytes) {
        token.push_back(kDigits[byte >> 4]);
        token.push_back(kDigits[byte & 0x0F]);
    }
    return token;
}

} // namespace

std::optional<EndpointSettings> endpointSettings() {
    EndpointSettings endpoint;
    endpoint.address = settings::readText(kSection, "Address");
    if (endpoint.address.empty()) endpoint.address = "127.0.0.1";
    endpoint.port = settings::readInt(kSection, "Port", kDefaultEndpointPort);
    endpoint.requestSeconds = settings::readInt(kSection, "RequestSeconds", kDefaultRequestSeconds);
    if (endpoint.requestSeconds < 1) endpoint.requestSeconds = kDefaultRequestSeconds;
    endpoint.token = settings::readText(kSection, "Token");
    if (endpoint.token.empty()) {
        std::optional<std::string> token = newToken();
        if (!token) return std::nullopt;
        endpoint.token = std::move(*token);
        settings::writeText(kSection, "Token", endpoint.token);
    }
    return endpoint;
}

void recordEndpointPort(int port) { monitor::writeValue("AutomationPort", std::to_string(port)); }

} // namespace nalo::kernel::automation
