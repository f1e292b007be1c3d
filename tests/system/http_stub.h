#pragma once
#include <Platform/asio.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nalo::systest {

// What an HTTP client sent to the stub.
struct ReceivedRequest {
    std::string method;
    std::string target;
    std::string authorization;
    std::string contentType;
    std::string body;
};

// A loopback HTTP listener on a thread of its own that answers every request with the same
// canned status and body, and keeps what it was sent.
class HttpStub {
public:
    HttpStub(unsigned status, std::string body);
    ~HttpStub();
    HttpStub(const HttpStub&) = delete;
    HttpStub& operator=(const HttpStub&) = delete;

    int port() const { return port_; }
    std::vector<ReceivedRequest> requests() const;

private:
    class Connection;
    void accept();
    void keep(ReceivedRequest request);

    const unsigned status_;
    const std::string body_;
    platform::asio::io_context io_;
    platform::asio::ip::tcp::acceptor acceptor_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::thread thread_;
};

} // namespace nalo::systest
