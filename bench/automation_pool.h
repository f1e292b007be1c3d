#pragma once
// Keep-alive HTTP connections to the automation API of a started server, on one
// io_context driven by the thread that calls run(). Without a rate every connection sends
// its next request as soon as the answer to its last one is read (as fast as the server
// answers); with a rate the pool sends that many requests a second in all, each on a
// connection that is free. Requests cycle through a fixed list, each connection starting
// at its own place in it.
#include "latency_histogram.h"

// Boost 1.74's Asio uses std::exchange in C++20 mode without including <utility> itself.
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nalo::bench {

class LoadTarget;

struct AutomationEndpoint {
    std::string address;
    int port = 0;
    std::string token;
};

// A key of a section of the settings file of the work space, or an empty text.
std::string settingOf(const std::filesystem::path& workSpace, const std::string& section, const std::string& key);

// The endpoint of the server on `workSpace`: [Automation] Address and Token, and the port
// the server bound, [Monitor] AutomationPort, waited for up to `limit`; nullopt when it
// does not show.
std::optional<AutomationEndpoint> readAutomationEndpoint(const std::filesystem::path& workSpace,
                                                         std::chrono::milliseconds limit);

// The endpoint of a server started by `target`; says on standard error why there is none.
std::optional<AutomationEndpoint> automationEndpointOf(const LoadTarget& target, const char* scenario);

// One method call: its name and its JSON body.
struct AutomationCall {
    std::string method;
    std::string body;
};

// The result text of one call made on a fresh connection; nullopt on any failure.
std::optional<std::string> callOnce(const AutomationEndpoint& endpoint, const AutomationCall& call);

// A JSON string of ASCII text.
std::string jsonText(const std::string& text);

// The calls of the automation figures: GetStateCode of `user`, and SendCommand polling a
// relay session that is logged in as `user` (opened and logged in here, as a web page
// does for a visitor). nullopt when the session cannot be opened or logged in.
std::optional<std::vector<AutomationCall>> relayPollingCalls(const AutomationEndpoint& endpoint,
                                                             const std::string& user);

struct AutomationFigures {
    double seconds = 0;
    std::uint64_t requests = 0;  // answered with 200 in the measuring time
    std::uint64_t failures = 0;  // other answers and broken connections, at any time
    LatencyHistogram latency;
};

class AutomationPool {
public:
    AutomationPool(const AutomationEndpoint& endpoint, int connections, double rate,
                   std::vector<AutomationCall> calls);
    ~AutomationPool();
    AutomationPool(const AutomationPool&) = delete;
    AutomationPool& operator=(const AutomationPool&) = delete;

    // Runs the connections (connecting them first) until `until` or stop().
    void run(std::chrono::steady_clock::time_point until);
    // Ends run() from any thread.
    void stop();
    // Between runs: answers count from now (true) or no more (false).
    void measure(bool on);
    const AutomationFigures& figures() const { return figures_; }

private:
    class Connection;
    friend class Connection;
    void answered(Connection& connection, bool ok, std::chrono::steady_clock::time_point sent);
    void sendDue();

    boost::asio::io_context io_;
    std::vector<std::string> requests_;  // serialized, ready to write
    std::vector<std::unique_ptr<Connection>> connections_;
    double rate_;
    boost::asio::steady_timer pace_;
    std::chrono::steady_clock::time_point nextDue_{};
    std::size_t nextConnection_ = 0;
    bool started_ = false;
    bool measuring_ = false;
    std::chrono::steady_clock::time_point measureFrom_{};
    AutomationFigures figures_;
};

// A pool on a thread of its own, beside the scenario's own loop; measures from its start.
class BackgroundAutomation {
public:
    BackgroundAutomation(const AutomationEndpoint& endpoint, int connections, double rate,
                         std::vector<AutomationCall> calls);
    ~BackgroundAutomation();
    // Stops the pool and gives its figures.
    const AutomationFigures& finish();

private:
    AutomationPool pool_;
    std::thread thread_;
};

} // namespace nalo::bench
