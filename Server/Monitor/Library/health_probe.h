#pragma once
#include "Monitor/Library/monitor_lines.h"
#include "Monitor/Library/monitor_targets.h"
#include "Platform/asio.h"

#include <chrono>
#include <mutex>
#include <string>

// The network steps of a check, each bounded in time. They block the calling thread (the
// watchdog's own), never the host's loop; abort() from another thread ends the step in
// progress and every later one at once.
namespace nalo::monitor {

inline constexpr auto kConnectLimit = std::chrono::seconds(5);
inline constexpr auto kGreetingLimit = std::chrono::seconds(5);
inline constexpr auto kRequestLimit = std::chrono::seconds(10);

class HealthProbe {
public:
    // Connects to the chat port and reads the first line the server sends (without its
    // line end).
    StepResult readGreeting(const Endpoint& chat);

    // GET (no token) or POST (with the bearer token) on the automation API; the answer's
    // body when its status is 200.
    StepResult get(const Endpoint& automation, const std::string& target);
    StepResult post(const Endpoint& automation, const std::string& target, const std::string& token);

    void abort();

private:
    StepResult request(const Endpoint& automation, bool post, const std::string& target, const std::string& token);
    // Readies the context for one step; false once aborted.
    bool beginStep();

    platform::asio::io_context io_;
    std::mutex mutex_;
    bool aborted_ = false;
};

} // namespace nalo::monitor
