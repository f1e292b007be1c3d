#pragma once
#include <cstdint>
#include <string>

namespace nalo::service {

// The web-chat endpoint's figures for /metrics, kept on the loop thread.
struct WebChatFigures {
    std::uint64_t logins = 0;         // successful logins
    std::uint64_t loginsRefused = 0;  // logins refused for their address's limit
    std::uint64_t openSockets = 0;    // WebSockets open now
    std::uint64_t waitingPolls = 0;   // long polls waiting now
};

inline WebChatFigures webChatFigures;

// The figures in the Prometheus text format.
std::string webChatMetricsText();

} // namespace nalo::service
