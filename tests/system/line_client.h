#pragma once
#include "tls_client_session.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nalo::systest {

// A blocking TCP client of the line protocol on 127.0.0.1, plain or over TLS. Bytes go out
// and come back unchanged (Shift_JIS, JIS or UTF-8 as the server's code set says); every
// wait is bounded.
class LineClient {
public:
    struct Options {
        // Asks for a small receive buffer (SO_RCVBUF, set before connecting) when above 0.
        int receiveBufferBytes = 0;
        // How long a read or a send may wait unless told otherwise.
        std::chrono::milliseconds timeout = std::chrono::seconds(5);
        // The loopback address to connect from (e.g. "127.0.0.2"); empty: any.
        std::string localAddress = {};
        // Speaks TLS: the handshake is done before the constructor returns.
        bool tls = false;
        // The newest TLS version offered (OpenSSL's constant, e.g. TLS1_2_VERSION); 0 any.
        int tlsMaxVersion = 0;
    };

    explicit LineClient(int port) : LineClient(port, Options{}) {}
    LineClient(int port, Options options);
    ~LineClient();
    LineClient(LineClient&& other) noexcept;
    LineClient& operator=(LineClient&& other) noexcept;
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    // False when the connection could not be made (the reason is in error()).
    bool connected() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }
    // The TLS version agreed on ("TLSv1.3"), empty on a plain connection.
    std::string tlsVersion() const { return tls_ ? tls_->version() : ""; }

    // True when every byte was handed to the connection within the timeout.
    bool sendRaw(std::string_view bytes);
    bool sendLine(std::string_view line) { return sendRaw(std::string(line) + "\n"); }

    // The next line with its line end ("\r\n"), or nullopt when none is complete within
    // `limit` (or the connection closed first; bytes of a partial line stay pending).
    std::optional<std::string> tryReadLine(std::chrono::milliseconds limit);
    // The same with the default timeout; records a test failure and returns what was
    // pending when no line came.
    std::string readLine();

    // Reads until the server closes the connection (end of data or reset) and returns the
    // bytes that came before; nullopt when it stays open for `limit`.
    std::optional<std::string> readUntilClosed(std::chrono::milliseconds limit);
    std::optional<std::string> readUntilClosed() { return readUntilClosed(options_.timeout); }

    // Received bytes not yet taken as a line.
    const std::string& pending() const { return pending_; }
    // Closes our end (the server sees the peer close).
    void close();

private:
    bool bindTo(const std::string& localAddress);
    enum class Fill { Data, Closed, TimedOut };
    Fill fill(std::chrono::steady_clock::time_point deadline);
    Fill fillTls(std::chrono::steady_clock::time_point deadline);
    bool sendTls(std::string_view bytes, std::chrono::steady_clock::time_point deadline);
    void startTls();
    // Waits as the TLS step asks; false when it cannot go on (closed, or time is up).
    bool waitForTls(TlsClientSession::Want want, std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    Options options_;
    std::string pending_;
    std::string error_;
    bool peerClosed_ = false;
    std::unique_ptr<TlsClientSession> tls_;
};

} // namespace nalo::systest
