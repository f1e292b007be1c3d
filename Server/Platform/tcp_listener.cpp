/*
 * Binds an IPv4 acceptor to an address or host name and keeps one asynchronous accept pending at a
 * time, each finished accept arming the next. Every accepted socket becomes a TcpConnection. With
 * a TLS context set by useTls(), the connection first runs its handshake, and only a finished
 * handshake reaches the handler. The handler lives in a shared_ptr so that close() can drop it
 * while handshakes are still under way; those handshakes then find nobody to hand to. useTls()
 * must come before the connections it is meant for.
 */
#include "Platform/tcp_listener.h"

#include "Platform/tls_context.h"

namespace nalo::platform {

TcpListener::TcpListener(asio::io_context& context) : acceptor_(context), retryTimer_(context) {}

TcpListener::~TcpListener() = default;

bool TcpListener::useTls(const std::string& certificateFile, const std::string& privateKeyFile, std::string& error) {
    tls_ = TlsContext::load(certificateFile, privateKeyFile, error);
    return tls_ != nullptr;
}

// A dotted IPv4 address is taken as it is and clears the host name. Anything else is looked up
// synchronously, keeping the first IPv4 result. Either way boundAddress_ changes before open()
// checks the port.
bool TcpListener::resolve(const std::string& serverName) {
    boost::system::error_code error;
    const auto address = asio::ip::make_address_v4(serverName, error);
    if (!error) {
        boundAddress_ = address.to_string();
        hostName_.clear();
        return true;
    }
    asio::ip::tcp::resolver resolver(acceptor_.get_executor());
    const auto results = resolver.resolve(asio::ip::tcp::v4(), serverName, "", error);
    if (error || results.empty()) return false;
    boundAddress_ = results.begin()->endpoint().address().to_string();
    hostName_ = serverName;
    return true;
}

bool TcpListener::open(const std::string& serverName, int port, AcceptHandler onAccept) {
    // Stored before any check, so that port() reports the requested port even when opening fails.
    port_ = port;
    if (!resolve(serverName) || port < 0 || port > 65535) return false;
    boost::system::error_code error;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4(boundAddress_), static_cast<unsigned short>(port));
    acceptor_.open(endpoint.protocol(), error);
    if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    // The system's maximum backlog: a burst of visitors arriving together must not
    // overflow the queue and wait for TCP retransmissions.
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    // Any failed step closes the acceptor, so isOpen() stays false and a later open() starts
    // afresh.
    if (error) {
        boost::system::error_code ignored;
        acceptor_.close(ignored);
        return false;
    }
    // With port 0 the system picks a free port; reading it back makes port() report that port, say
    // 49731, rather than 0.
    port_ = acceptor_.local_endpoint(error).port();
    onAccept_ = std::make_shared<AcceptHandler>(std::move(onAccept));
    acceptNext();
    return true;
}

void TcpListener::close() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    retryTimer_.cancel();
    onAccept_.reset();
}

void TcpListener::acceptNext() {
    acceptor_.async_accept([this](const boost::system::error_code& error, asio::ip::tcp::socket socket) {
        // close() aborts the pending accept, or the acceptor was closed meanwhile: the accept loop
        // ends without arming another.
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (!error) {
            handOver(std::move(socket));
            return acceptNext();
        }
        // Out of descriptors or memory: try again shortly rather than spin.
        retryTimer_.expires_after(std::chrono::milliseconds(100));
        retryTimer_.async_wait([this](const boost::system::error_code& waitError) {
            if (!waitError && acceptor_.is_open()) acceptNext();
        });
    });
}

void TcpListener::handOver(asio::ip::tcp::socket socket) {
    if (!tls_) return (*onAccept_)(std::make_shared<TcpConnection>(std::move(socket)));
    auto connection = std::make_shared<TcpConnection>(std::move(socket), *tls_);
    connection->handshake(kHandshakeLimit, [handler = std::weak_ptr(onAccept_)](std::shared_ptr<TcpConnection> ready) {
        // A handshake that ends after the listener closed has nobody to go to.
        if (const auto onAccept = handler.lock()) (*onAccept)(std::move(ready));
    });
}

} // namespace nalo::platform
