#pragma once
#include "Platform/tcp_connection.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace nalo::service {

// A place among the connections an HTTP server allows, held by a connection taken away
// from it until the place is destroyed (the server may be gone by then).
class ConnectionPlace {
public:
    ConnectionPlace() = default;
    explicit ConnectionPlace(std::shared_ptr<std::size_t> count) : count_(std::move(count)) { ++*count_; }
    ~ConnectionPlace() {
        if (count_) --*count_;
    }
    ConnectionPlace(ConnectionPlace&& other) noexcept = default;
    ConnectionPlace& operator=(ConnectionPlace&& other) noexcept {
        std::swap(count_, other.count_);
        return *this;
    }
    ConnectionPlace(const ConnectionPlace&) = delete;
    ConnectionPlace& operator=(const ConnectionPlace&) = delete;

private:
    std::shared_ptr<std::size_t> count_;
};

// A connection taken from the HTTP server for another protocol: the request that asked
// for it, the bytes the client sent behind that request, and its place among the
// server's connections. Reading is paused; the connection still reports to nobody.
struct TakenConnection {
    std::shared_ptr<platform::TcpConnection> connection;
    boost::beast::http::request<boost::beast::http::string_body> request;
    std::string pendingInput;
    ConnectionPlace place;
};

} // namespace nalo::service
