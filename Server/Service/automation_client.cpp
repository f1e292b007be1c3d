/*
 * Implements the command-line side of the automation API: finds the running server's address, port
 * and token in the work space's settings, posts one JSON request over HTTP and prints the outcome.
 * callMethod() and sendControl() build the target and body, post() looks up the endpoint and runs
 * an Exchange, and report() turns the result into output and an exit code. Each Exchange owns its
 * own io_context and runs it until the chain of resolve, connect, write and read has finished or
 * failed, so the caller blocks for the whole exchange.
 */
#include "Service/automation_client.h"

#include "Kernel/core/folders.h"
#include "Platform/asio.h"
#include "Platform/ini.h"
#include "Service/automation_request.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace nalo::service {
namespace {

namespace asio = platform::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr int kDefaultPort = 2223;
// Generous: a web fetch through the server may take its own time-outs before it answers.
constexpr auto kExchangeLimit = std::chrono::seconds(60);
// The answer's body may be at most 16 MiB; a larger one makes the read fail as an incomplete
// answer.
constexpr std::size_t kAnswerLimit = 16 * 1024 * 1024;

struct Endpoint {
    std::string address;
    std::string port;
    std::string token;
};

std::string absolute(const std::string& path) {
    // An empty path stays empty instead of being made absolute.
    return path.empty() ? path : std::filesystem::absolute(path).lexically_normal().string();
}

// A server bound to every interface is reached over loopback.
std::string connectAddress(const std::string& address) {
    if (address.empty() || address == "0.0.0.0") return "127.0.0.1";
    if (address == "::" || address == "[::]") return "::1";
    return address;
}

// Address, port and token from the work space's settings; the port the running server
// bound (written at its start) before the configured one.
std::optional<Endpoint> findEndpoint(const ServiceOptions& options, std::string& error) {
    kernel::Folders folders;
    if (!kernel::resolveFolders(kernel::kernelLibraryFolder(), {absolute(options.iniFile), absolute(options.workSpace)},
                                folders)) {
        error = "the folder configuration names no work space";
        return std::nullopt;
    }
    const std::string settingsFile = folders.profile + "SeverInfo.ini";
    const platform::ini::Snapshot settings = platform::ini::load(settingsFile);
    if (!settings) {
        error = "cannot read the server's settings " + settingsFile;
        return std::nullopt;
    }
    // A positive [Monitor] AutomationPort wins. When it is absent or 0, [Automation] Port is read,
    // with 2223 when that is missing too. A configured 0, a negative value or 70000 ends in the
    // port error below.
    int port = settings.readInt("Monitor", "AutomationPort", 0);
    if (port <= 0) port = settings.readInt("Automation", "Port", kDefaultPort);
    Endpoint endpoint{connectAddress(settings.readString("Automation", "Address", "127.0.0.1")),
                      std::to_string(port), settings.readString("Automation", "Token", "")};
    if (port <= 0 || port > 65535) {
        error = "no automation port in " + settingsFile + " ([Monitor] AutomationPort shows it while the server runs)";
    } else if (endpoint.token.empty()) {
        error = "no automation token in " + settingsFile + " ([Automation] Token; the server creates it at its start)";
    } else {
        return endpoint;
    }
    return std::nullopt;
}

// One request and its answer over a fresh connection, bounded in time as a whole.
class Exchange {
public:
    Exchange(const Endpoint& endpoint, const std::string& target, std::string body)
        : endpoint_(endpoint), request_(http::verb::post, target, 11) {
        request_.set(http::field::host, endpoint.address + ":" + endpoint.port);
        request_.set(http::field::authorization, "Bearer " + endpoint.token);
        request_.set(http::field::content_type, "application/json");
        request_.set(http::field::connection, "close");
        request_.body() = std::move(body);
        // Sets Content-Length from the body.
        request_.prepare_payload();
        parser_.body_limit(kAnswerLimit);
    }

    Outcome run() {
        // One deadline, set before the stream is used, covers the connect, the write and the read
        // together. When it passes, the pending operation fails with a time-out and failed()
        // records it.
        stream_.expires_after(kExchangeLimit);
        resolver_.async_resolve(endpoint_.address, endpoint_.port,
                                [this](beast::error_code error, const tcp::resolver::results_type& results) {
                                    if (!failed(error, "cannot find the address")) connect(results);
                                });
        // Returns once no handler is left: either the read finished, or a step failed and started
        // nothing further.
        io_.run();
        // failure_ holds the first failed step; without one, the parser holds a complete answer.
        if (failure_) return *failure_;
        const auto& answer = parser_.get();
        return readAnswer(answer.result_int(), answer.body());
    }

private:
    void connect(const tcp::resolver::results_type& results) {
        stream_.async_connect(results, [this](beast::error_code error, const tcp::endpoint&) {
            if (!failed(error, "cannot connect")) write();
        });
    }

    void write() {
        http::async_write(stream_, request_, [this](beast::error_code error, std::size_t) {
            if (!failed(error, "cannot send the request")) read();
        });
    }

    void read() {
        http::async_read(stream_, buffer_, parser_, [this](beast::error_code error, std::size_t) {
            // The last step: success leaves failure_ empty, and run() reads the answer from the
            // parser.
            failed(error, "no complete answer");
        });
    }

    bool failed(const beast::error_code& error, const char* what) {
        if (!error) return false;
        std::string text = std::string(what) + " (" + error.message() + ") at " + endpoint_.address + ":" + endpoint_.port;
        if (error == asio::error::connection_refused) text += ": is the server running?";
        failure_ = Outcome{false, std::move(text)};
        return true;
    }

    const Endpoint& endpoint_;
    asio::io_context io_;
    tcp::resolver resolver_{io_};
    beast::tcp_stream stream_{io_};
    http::request<http::string_body> request_;
    http::response_parser<http::string_body> parser_;
    beast::flat_buffer buffer_;
    std::optional<Outcome> failure_;
};

int report(const Outcome& outcome) {
    // Success prints the text and a newline to standard output and exits with 0; a failure goes to
    // standard error with exit code 1.
    if (outcome.succeeded) {
        std::fwrite(outcome.text.data(), 1, outcome.text.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    std::fprintf(stderr, "NalotalkService: %s\n", outcome.text.c_str());
    return 1;
}

int post(const ServiceOptions& options, const std::string& target, std::string body) {
    std::string error;
    const auto endpoint = findEndpoint(options, error);
    if (!endpoint) return report({false, error});
    return report(Exchange(*endpoint, target, std::move(body)).run());
}

} // namespace

int callMethod(const ServiceOptions& options) {
    // The method name is checked before the settings are read, so a mistyped name fails without
    // any connection.
    if (!isMethodName(options.method)) return report({false, "'" + options.method + "' is no method name"});
    std::string error;
    auto body = requestBody(options.callArguments, error);
    if (!body) return report({false, error});
    return post(options, "/ZURUV/" + options.method, std::move(*body));
}

int sendControl(const ServiceOptions& options) {
    // A control request carries only its code, in the target, with an empty JSON object as the
    // body.
    return post(options, "/control/" + std::to_string(options.controlCode), "{}");
}

} // namespace nalo::service
