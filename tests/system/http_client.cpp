/*
 * A small HTTP/1.1 client for tests: one keep-alive TCP connection to a loopback port, driven by
 * Boost.Beast. Each step is started on the private Connection and run there to its end under the
 * connection's timeout, so a failure or timeout shows up as an empty HttpAnswer or false instead
 * of a hang. request writes one message and readAnswer reads one response. call and result wrap
 * request for JSON methods under /ZURUV/, while sendRaw followed by readAnswer lets a test send
 * any bytes. When the connection cannot be opened, connected is false and every step returns at
 * once.
 */
#include "http_client.h"

#include <Platform/asio.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace nalo::systest {

namespace asio = nalo::platform::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Every step is an asynchronous operation run to its end on the connection's own context
// with a deadline, so that no wait can hang a test.
struct HttpClient::Connection {
    asio::io_context context;
    beast::tcp_stream stream{context};
    // Kept across reads, so bytes that arrive past one response stay here for the next readAnswer.
    beast::flat_buffer buffer;
    std::chrono::milliseconds timeout{};

    template <class Start>
    boost::system::error_code run(Start start, std::chrono::milliseconds limit) {
        // Starts as in_progress and is replaced by the handler with the step's outcome; when the
        // deadline passes, the stream cancels the step and it ends with beast's timeout error.
        boost::system::error_code result = asio::error::in_progress;
        stream.expires_after(limit);
        start([&result](const boost::system::error_code& error, std::size_t) { result = error; });
        // run returns once no work is left and leaves the context stopped, so every step needs
        // restart before run.
        context.restart();
        context.run();
        return result;
    }
    template <class Start>
    boost::system::error_code run(Start start) {
        return run(start, timeout);
    }
};

nlohmann::json HttpAnswer::json() const { return nlohmann::json::parse(body, nullptr, false); }

HttpClient::HttpClient(int port, std::string token, std::chrono::milliseconds timeout)
    : connection_(std::make_unique<Connection>()), token_(std::move(token)) {
    connection_->timeout = timeout;
    const asio::ip::tcp::endpoint server(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    // The handler of async_connect takes only an error, so it is adapted to the (error, size) form
    // that run expects.
    const auto error = connection_->run([&](auto handler) {
        connection_->stream.async_connect(server, [handler](const boost::system::error_code& e) { handler(e, 0); });
    });
    // Closing on failure makes connected false, so later steps return empty answers instead of
    // touching a socket that never opened.
    if (error) connection_->stream.close();
}

HttpClient::~HttpClient() = default;
// A moved-from client has no Connection, and connected checks for that too.
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

bool HttpClient::connected() const { return connection_ && connection_->stream.socket().is_open(); }

HttpAnswer HttpClient::request(std::string_view method, std::string_view target, std::string_view body,
                               const HttpHeaders& headers) {
    if (!connected()) return {};
    http::request<http::string_body> message;
    message.method_string({method.data(), method.size()});
    message.target({target.data(), target.size()});
    message.version(11);
    message.set(http::field::host, "127.0.0.1");
    // The token is sent as a bearer credential only when one was given; the caller's headers are
    // set after it and replace any field of the same name.
    if (!token_.empty()) message.set(http::field::authorization, "Bearer " + token_);
    for (const auto& [name, value] : headers) message.set(beast::string_view(name.data(), name.size()), value);
    message.body() = std::string(body);
    // Sets Content-Length from the body.
    message.prepare_payload();
    const auto error = connection_->run([&](auto handler) { http::async_write(connection_->stream, message, handler); });
    if (error) return {};
    return readAnswer();
}

HttpAnswer HttpClient::call(std::string_view method, const nlohmann::json& arguments) {
    // Every method is a POST of its JSON arguments to its own path under /ZURUV/.
    return request("POST", "/ZURUV/" + std::string(method), arguments.dump(), {{"Content-Type", "application/json"}});
}

// A status other than 200, or a body that is not an object holding result, is recorded as a test
// failure without stopping the test; in the second case null is returned. json() parses without
// exceptions, so a body that is not JSON counts as lacking result.
nlohmann::json HttpClient::result(std::string_view method, const nlohmann::json& arguments) {
    const HttpAnswer answer = call(method, arguments);
    EXPECT_EQ(answer.status, 200) << method << " " << arguments.dump() << ": " << answer.body;
    const nlohmann::json body = answer.json();
    if (!body.is_object() || !body.contains("result")) {
        ADD_FAILURE() << method << " answered " << answer.body;
        return nullptr;
    }
    return body["result"];
}

// Writes the bytes as given and reads nothing; the test reads the reply with readAnswer.
bool HttpClient::sendRaw(std::string_view bytes) {
    if (!connected()) return false;
    return !connection_->run(
        [&](auto handler) { asio::async_write(connection_->stream, asio::buffer(bytes.data(), bytes.size()), handler); });
}

HttpAnswer HttpClient::readAnswer() {
    if (!connected()) return {};
    http::response_parser<http::string_body> parser;
    // Allows bodies of up to 16 MiB; a larger body makes the read fail and the answer empty.
    parser.body_limit(16 * 1024 * 1024);
    const auto error = connection_->run(
        [&](auto handler) { http::async_read(connection_->stream, connection_->buffer, parser, handler); });
    if (error) return {};
    const auto& message = parser.get();
    return {static_cast<int>(message.result_int()), std::string(message[http::field::content_type]),
            std::string(message[http::field::allow]), message.keep_alive(), message.body()};
}

// Watches the socket itself: a wait that runs out leaves the connection as it was.
bool HttpClient::closedByServer(std::chrono::milliseconds limit) {
    if (!connected()) return true;
    const int fd = connection_->stream.socket().native_handle();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, POLLIN, 0};
        // A deadline already past becomes a zero timeout, so the socket is still checked once.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready == 0) return false;
        // Any poll error other than an interruption counts as the connection being gone.
        if (ready < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        char bytes[4096];
        // Data that arrives is read off and the wait goes on, until the end of the stream, an
        // error or the deadline.
        const ssize_t got = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return true;  // the end, or a reset
    }
}

} // namespace nalo::systest
