#pragma once
#include "Platform/asio.h"
#include "Platform/tcp_connection.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace nalo::platform {

class TlsContext;

// A listening TCP socket that hands every accepted connection to its callback, on the
// message loop. A listener told to use TLS hands a connection over once its handshake is
// done; one whose handshake fails or takes longer than kHandshakeLimit is closed unseen.
class TcpListener {
public:
    using AcceptHandler = std::function<void(std::shared_ptr<TcpConnection>)>;
    static constexpr std::chrono::milliseconds kHandshakeLimit{10000};

    explicit TcpListener(asio::io_context& context);
    ~TcpListener();

    // Makes the connections accepted from now on speak TLS with the certificate chain and
    // private key of these PEM files; false, with the reason in `error`, when they cannot
    // be used.
    bool useTls(const std::string& certificateFile, const std::string& privateKeyFile, std::string& error);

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
    void handOver(asio::ip::tcp::socket socket);

    asio::ip::tcp::acceptor acceptor_;
    asio::steady_timer retryTimer_;
    // Shared with the handshakes under way, which hand over only while it is set.
    std::shared_ptr<AcceptHandler> onAccept_;
    std::shared_ptr<TlsContext> tls_;
    std::string boundAddress_;
    std::string hostName_;
    int port_ = 0;
};

} // namespace nalo::platform
