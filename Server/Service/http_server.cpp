/*
 * Accepts TCP connections from the listener and wraps each in an HttpConnection. The server owns
 * every connection through a map keyed by the connection's raw pointer, and drops the entry when
 * that connection calls forget.
 */
#include "Service/http_server.h"

#include "Service/http_connection.h"

namespace nalo::service {

HttpServer::HttpServer(platform::asio::io_context& context, HttpLimits limits, RequestHandler handler)
    : context_(context), limits_(limits), handler_(std::move(handler)), listener_(context) {}

HttpServer::~HttpServer() { close(); }

bool HttpServer::open(const std::string& address, int port) {
    return listener_.open(address, port,
                          [this](std::shared_ptr<platform::TcpConnection> connection) { accept(std::move(connection)); });
}

void HttpServer::close() {
    listener_.close();
    // Moving the map out first lets each connection's close call forget without erasing from the
    // map that is being walked.
    auto connections = std::move(connections_);
    connections_.clear();
    for (auto& [raw, connection] : connections) connection->close();
}

void HttpServer::accept(std::shared_ptr<platform::TcpConnection> connection) {
    // Taken connections still hold a place. With maxConnections 256, 250 open and 6 taken, the
    // next one is closed at once.
    if (connections_.size() + *taken_ >= limits_.maxConnections) {
        connection->close();
        return;
    }
    auto http = std::make_shared<HttpConnection>(*this, std::move(connection));
    // The entry is made before start(), so a connection that ends during start can already be
    // forgotten.
    connections_.emplace(http.get(), http);
    http->start();
}

void HttpServer::forget(HttpConnection* connection) { connections_.erase(connection); }

} // namespace nalo::service
