#pragma once
#include "Platform/tcp_listener.h"
#include "Service/http_message.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace nalo::service {

class HttpConnection;

// The limits every HTTP connection is held to.
struct HttpLimits {
    // Connections open at once; one more is closed as soon as it is accepted.
    std::size_t maxConnections = 256;
    // Time a client has for a whole request, from the moment the connection waits for it:
    // an idle connection and one that sends its request too slowly are closed alike.
    std::chrono::milliseconds requestTime{30000};
    std::size_t maxBodyBytes = 64 * 1024;
    std::size_t maxHeaderBytes = 8 * 1024;
    // Answers the client has not taken yet; a connection past it is closed.
    std::size_t maxUnsentBytes = 1024 * 1024;
};

// An HTTP/1.1 server on the message loop: keep-alive connections, one request at a time
// each, answered by the handler (at once or later), never blocking the loop.
class HttpServer {
public:
    HttpServer(platform::asio::io_context& context, HttpLimits limits, RequestHandler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on `address` and `port` (0: any free port); false when it cannot.
    bool open(const std::string& address, int port);
    // Closes the listener and every connection.
    void close();
    int port() const { return listener_.port(); }

    platform::asio::io_context& context() { return context_; }
    const HttpLimits& limits() const { return limits_; }
    const RequestHandler& handler() const { return handler_; }
    // A connection that has closed: the server lets go of it.
    void forget(HttpConnection* connection);
    // Connections taken away for another protocol that are still open; they count
    // towards maxConnections.
    const std::shared_ptr<std::size_t>& takenConnections() const { return taken_; }

private:
    void accept(std::shared_ptr<platform::TcpConnection> connection);

    platform::asio::io_context& context_;
    HttpLimits limits_;
    RequestHandler handler_;
    platform::TcpListener listener_;
    std::unordered_map<HttpConnection*, std::shared_ptr<HttpConnection>> connections_;
    std::shared_ptr<std::size_t> taken_ = std::make_shared<std::size_t>(0);
};

} // namespace nalo::service
