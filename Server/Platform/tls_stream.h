#pragma once
// Inside the platform layer only: what a TcpConnection that speaks TLS adds to its socket.
#include "Platform/tcp_connection.h"
#include "Platform/tls_context.h"

#include <array>

namespace nalo::platform {

struct TcpConnection::TlsStream {
    TlsStream(asio::ip::tcp::socket& socket, TlsContext& tls)
        : stream(socket, tls.context()), handshakeDeadline(socket.get_executor()) {}

    asio::ssl::stream<asio::ip::tcp::socket&> stream;
    asio::steady_timer handshakeDeadline;
    bool handshaking = false;
    bool established = false;
    // Decrypted input: the read that waits belongs to this connection alone.
    std::array<char, kReadChunk> input;
};

} // namespace nalo::platform
