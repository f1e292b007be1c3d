/*
 * Drives the server's automation API over HTTP for the benchmarks. The endpoint is read from the
 * work space's settings file, and single calls go out on a fresh blocking connection. A pool sends
 * a fixed list of serialized requests over keep-alive connections on one io_context. Each
 * Connection reports each read answer, and its readiness after connecting, to the pool's
 * answered(), which counts figures and, without a rate, sends at once again; with a rate,
 * sendDue() hands due requests to free connections from a timer. BackgroundAutomation runs a pool
 * on its own thread until finish() posts a stop and joins.
 */
#include "automation_pool.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

namespace nalo::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Reads the settings file line by line; a missing file or key gives an empty text, and the first
// matching key in the section wins, so with "[Monitor]" then "AutomationPort=8123" the key
// AutomationPort gives "8123".
std::string settingOf(const std::filesystem::path& workSpace, const std::string& section, const std::string& key) {
    std::ifstream settings(workSpace / "Profile" / "SeverInfo.ini");
    bool inSection = false;
    for (std::string line; std::getline(settings, line);) {
        // The file uses CRLF; without this a header would read "[Automation]\r" and never match,
        // and values would keep the '\r'.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Every header line resets the flag, so a key is taken only between the wanted header and
        // the next one.
        if (line.starts_with('[')) inSection = line == "[" + section + "]";
        else if (inSection && line.starts_with(key + "=")) return line.substr(key.size() + 1);
    }
    return "";
}

namespace {

// Content-Length counts the body's bytes. With no Connection header, HTTP/1.1 keeps the connection
// open, which the pool relies on to reuse it.
std::string requestText(const AutomationEndpoint& endpoint, const AutomationCall& call) {
    return "POST /ZURUV/" + call.method + " HTTP/1.1\r\nHost: " + endpoint.address + ":" +
           std::to_string(endpoint.port) + "\r\nAuthorization: Bearer " + endpoint.token +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(call.body.size()) + "\r\n\r\n" +
           call.body;
}

// make_address throws on a text that is not an IP literal; callOnce catches that, but in the
// pool's constructor it reaches the caller.
tcp::endpoint socketAddress(const AutomationEndpoint& endpoint) {
    return {asio::ip::make_address(endpoint.address), static_cast<unsigned short>(endpoint.port)};
}

} // namespace

std::optional<AutomationEndpoint> readAutomationEndpoint(const std::filesystem::path& workSpace,
                                                         std::chrono::milliseconds limit) {
    // Polls every 20 ms until both the port and the token appear. A missing port reads as 0
    // through atoi and keeps the wait going, so a limit of 2000 ms allows about 100 reads.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        AutomationEndpoint endpoint{settingOf(workSpace, "Automation", "Address"),
                                    std::atoi(settingOf(workSpace, "Monitor", "AutomationPort").c_str()),
                                    settingOf(workSpace, "Automation", "Token")};
        // A wildcard bind address cannot be connected to, so it and an empty one become loopback.
        if (endpoint.address.empty() || endpoint.address == "0.0.0.0") endpoint.address = "127.0.0.1";
        if (endpoint.port > 0 && !endpoint.token.empty()) return endpoint;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The JSON library escapes quotes and control characters and dump() adds the surrounding quotes.
std::string jsonText(const std::string& text) { return nlohmann::json(text).dump(); }

// Any exception (refused connection, broken read, bad address) and any status but 200 give
// nullopt.
std::optional<std::string> callOnce(const AutomationEndpoint& endpoint, const AutomationCall& call) {
    try {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect(socketAddress(endpoint));
        asio::write(socket, asio::buffer(requestText(endpoint, call)));
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        if (response.result() != http::status::ok) return std::nullopt;
        // Parsing without exceptions yields a discarded value on bad text, which fails the object
        // check below.
        const nlohmann::json answer = nlohmann::json::parse(response.body(), nullptr, false);
        if (!answer.is_object() || !answer.contains("result")) return std::nullopt;
        // A string result comes back unquoted, so "abc" gives abc; any other result is its JSON
        // text, so 5 gives "5".
        return answer["result"].is_string() ? answer["result"].get<std::string>() : answer["result"].dump();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<AutomationCall>> relayPollingCalls(const AutomationEndpoint& endpoint,
                                                             const std::string& user) {
    const auto command = [](const std::string& key, const std::string& line) {
        return AutomationCall{"SendCommand", R"({"key":)" + jsonText(key) + R"(,"cmd":)" + jsonText(line) +
                                                 R"(,"ip":"127.0.0.1"})"};
    };
    // Empty key and empty command open the session; the result is the key every later command
    // carries.
    const std::optional<std::string> key = callOnce(endpoint, command("", ""));
    if (!key || key->empty()) return std::nullopt;
    // The password is the user name; an answer containing "-ERR" ends the whole setup with
    // nullopt.
    for (const std::string& line : {"user " + user, "pass " + user}) {
        const std::optional<std::string> answer = callOnce(endpoint, command(*key, line));
        if (!answer || answer->find("-ERR") != std::string::npos) return std::nullopt;
    }
    // The list the pool cycles through: the user's state code, and an empty command on the
    // session, which polls it.
    return std::vector<AutomationCall>{{"GetStateCode", R"({"UserID":)" + jsonText(user) + "}"}, command(*key, "")};
}

// One keep-alive connection: one request in flight at most.
class AutomationPool::Connection {
public:
    // Starting points are staggered so that connections do not all send the same request at once.
    Connection(AutomationPool& pool, std::size_t firstRequest)
        : pool_(pool), socket_(pool.io_), nextRequest_(firstRequest) {}

    void connect(const tcp::endpoint& address) {
        socket_.async_connect(address, [this](beast::error_code error) {
            if (error) return broken();
            socket_.set_option(tcp::no_delay(true));
            connected_ = true;
            // A zero send time tells answered() that nothing was sent, so nothing is counted;
            // without a rate this starts the connection's chain of requests.
            pool_.answered(*this, true, Clock::time_point{});  // ready for its first request
        });
    }

    bool free() const { return connected_ && !busy_; }

    void send() {
        busy_ = true;
        sent_ = Clock::now();
        const std::string& request = pool_.requests_[nextRequest_];
        // Wraps around, so with 3 requests and 5 connections the connections start at 0, 1, 2, 0,
        // 1 and each then walks the list in order.
        nextRequest_ = (nextRequest_ + 1) % pool_.requests_.size();
        asio::async_write(socket_, asio::buffer(request), [this](beast::error_code error, std::size_t) {
            if (error) return broken();
            // A response parser reads one message only, so each answer gets a fresh one. The 16
            // MiB body limit keeps a large answer from being read as an error.
            parser_.emplace();
            parser_->body_limit(16 * 1024 * 1024);
            http::async_read(socket_, buffer_, *parser_, [this](beast::error_code error, std::size_t) {
                if (error) return broken();
                busy_ = false;
                // A status other than 200 counts as a failure in answered(), but the connection
                // stays free for more requests.
                pool_.answered(*this, parser_->get().result() == http::status::ok, sent_);
            });
        });
    }

private:
    // connect() is called only from the constructor, so a broken connection stays unconnected, is
    // never free again and takes no more requests.
    void broken() {
        connected_ = false;
        busy_ = false;
        ++pool_.figures_.failures;
    }

    AutomationPool& pool_;
    tcp::socket socket_;
    beast::flat_buffer buffer_;
    std::optional<http::response_parser<http::string_body>> parser_;
    std::size_t nextRequest_;
    Clock::time_point sent_{};
    bool connected_ = false;
    bool busy_ = false;
};

AutomationPool::AutomationPool(const AutomationEndpoint& endpoint, int connections, double rate,
                               std::vector<AutomationCall> calls)
    : rate_(rate), pace_(io_) {
    // Each call is serialized once here; connections keep references into this vector while
    // sending.
    for (const AutomationCall& call : calls) requests_.push_back(requestText(endpoint, call));
    for (int index = 0; index < connections; ++index)
        connections_.push_back(std::make_unique<Connection>(*this, static_cast<std::size_t>(index) % requests_.size()));
    // Connecting only starts here; nothing happens until run() drives io_.
    for (auto& connection : connections_) connection->connect(socketAddress(endpoint));
}

AutomationPool::~AutomationPool() = default;

void AutomationPool::run(Clock::time_point until) {
    if (!started_ && rate_ > 0) {
        started_ = true;
        nextDue_ = Clock::now();
        sendDue();
    }
    // An io_context that returned from a stop or a deadline must be restarted before it runs
    // again.
    io_.restart();
    io_.run_until(until);
}

// Posted, so that a stop asked for before run() begins still ends it.
void AutomationPool::stop() {
    asio::post(io_, [this] { io_.stop(); });
}

void AutomationPool::measure(bool on) {
    const Clock::time_point now = Clock::now();
    if (on && !measuring_) measureFrom_ = now;
    // Time adds up over separate windows: on at 0 s, off at 10 s, on at 20 s and off at 25 s gives
    // 15 s. Repeating the current state changes nothing.
    if (!on && measuring_) figures_.seconds += std::chrono::duration<double>(now - measureFrom_).count();
    measuring_ = on;
}

void AutomationPool::answered(Connection& connection, bool ok, Clock::time_point sent) {
    // Failures count whether or not measuring; latency is kept in nanoseconds.
    if (sent != Clock::time_point{}) {
        if (!ok) ++figures_.failures;
        else if (measuring_) {
            ++figures_.requests;
            figures_.latency.add(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - sent).count());
        }
    }
    // Without a rate each answer, even a failed one, sends the connection's next request at once.
    if (rate_ <= 0) connection.send();
}

// Paced: the requests that are due go out on free connections; one that finds none waits
// for the next due time (the figures show the rate reached).
void AutomationPool::sendDue() {
    // A rate of 200 gives a 5 ms interval.
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate_));
    // Catches up after a late wake-up: each due time up to now gets at most one round-robin pass
    // over the connections. nextDue_ advances whether or not a free connection was found.
    for (const Clock::time_point now = Clock::now(); nextDue_ <= now; nextDue_ += interval) {
        for (std::size_t tried = 0; tried < connections_.size(); ++tried) {
            Connection& connection = *connections_[nextConnection_];
            nextConnection_ = (nextConnection_ + 1) % connections_.size();
            if (connection.free()) {
                connection.send();
                break;
            }
        }
    }
    // Only a cancelled wait ends the chain.
    pace_.expires_at(nextDue_);
    pace_.async_wait([this](beast::error_code error) {
        if (!error) sendDue();
    });
}

// Measuring starts before the thread, so figures count from construction.
BackgroundAutomation::BackgroundAutomation(const AutomationEndpoint& endpoint, int connections, double rate,
                                           std::vector<AutomationCall> calls)
    : pool_(endpoint, connections, rate, std::move(calls)) {
    pool_.measure(true);
    // The 24-hour deadline only bounds the run; finish() ends it.
    thread_ = std::thread([this] { pool_.run(Clock::now() + std::chrono::hours(24)); });
}

BackgroundAutomation::~BackgroundAutomation() { finish(); }

// A second call finds the thread joined and only returns the figures. The stop is posted, so it
// ends the run even if run() has not begun.
const AutomationFigures& BackgroundAutomation::finish() {
    if (thread_.joinable()) {
        pool_.stop();
        thread_.join();
        // Called after the join so that figures_ is not touched while the pool's thread still
        // runs.
        pool_.measure(false);
    }
    return pool_.figures();
}

} // namespace nalo::bench
