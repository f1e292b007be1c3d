#include "http_stub.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <memory>

namespace nalo::systest {

namespace asio = platform::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

class HttpStub::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpStub& stub, tcp::socket socket) : stub_(stub), stream_(std::move(socket)) {}

    void start() {
        // The handler's shared_from_this copy keeps the Connection alive while the read is
        // pending; on an error no handler is queued, so the Connection is freed.
        http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (!error) self->answer();
        });
    }

private:
    void answer() {
        stub_.keep({std::string(request_.method_string()), std::string(request_.target()),
                    std::string(request_[http::field::authorization]), std::string(request_[http::field::content_type]),
                    request_.body()});
        response_.result(stub_.status_);
        response_.set(http::field::content_type, "application/json");
        response_.body() = stub_.body_;
        // Each connection serves exactly one request: the close header and the send shutdown after
        // writing tell the client that no further answer comes.
        response_.keep_alive(false);
        response_.prepare_payload();
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    HttpStub& stub_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    http::response<http::string_body> response_;
};

HttpStub::HttpStub(unsigned status, std::string body)
    : status_(status), body_(std::move(body)), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    // Binding to port 0 lets the system pick a free port, read back here so port() is valid once
    // the constructor returns.
    port_ = acceptor_.local_endpoint().port();
    accept();
    thread_ = std::thread([this] { io_.run(); });
}

HttpStub::~HttpStub() {
    // stop makes run() return even with an accept still pending, so join does not wait for
    // clients.
    io_.stop();
    thread_.join();
}

std::vector<ReceivedRequest> HttpStub::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpStub::accept() {
    acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (error) return;
        std::make_shared<Connection>(*this, std::move(socket))->start();
        // Re-arming after each accepted socket keeps the stub listening; an error ends the chain.
        accept();
    });
}

void HttpStub::keep(ReceivedRequest request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

} // namespace nalo::systest
