#pragma once
#include "Platform/asio.h"
#include "Platform/tcp_connection.h"

#include <functional>
#include <memory>
#include <string>

namespace nalo::platform {

// A listening TCP socket that hands every accepted connection to its callback, on the
// message loop.
class TcpListener {
public:
    using AcceptHandler = std::function<void(std::shared_ptr<TcpConnection>)>;

    explicit TcpListener(asio::io_context& context) : acceptor_(context), retryTimer_(context) {}

    // Binds to `serverName` (a dotted address, or a host name whose first IPv4 address
    // is taken) and `port` (0: any free port) and starts accepting.
    bool open(const std::string& serverName, int port, AcceptHandler onAccept);
    void close();
    bool isOpen() const { return acceptor_.is_open(); }

    // Dotted address bound to (or that was to be bound), and the host name it came
    // from (empty when the setting was an address).
    const std::string& boundAddress() const { return boundAddress_; }
    const std::string& hostName() const { return hostName_; }
    // The port listened on; the requested port until open succeeds.
    int port() const { return port_; }

private:
    bool resolve(const std::string& serverName);
    void acceptNext();

    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer retryTimer_;
    AcceptHandler onAccept_;
    std::string boundAddress_;
    std::string hostName_;
    int port_ = 0;
};

} // namespace nalo::platform
