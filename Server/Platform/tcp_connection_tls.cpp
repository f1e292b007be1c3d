// The parts of TcpConnection that differ when it speaks TLS: the handshake and the reads.
// Writes share the plain path's queue (tcp_connection.cpp); the stream encrypts them.
#include "Platform/tcp_connection.h"

#include "Platform/tls_stream.h"

namespace nalo::platform {

void TcpConnection::handshake(std::chrono::milliseconds limit, ReadyHandler ready) {
    tls_->handshaking = true;
    tls_->handshakeDeadline.expires_after(limit);
    tls_->handshakeDeadline.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        // Closing the socket ends the handshake that waits on it.
        if (!error && self->tls_->handshaking) self->close();
    });
    tls_->stream.async_handshake(
        asio::ssl::stream_base::server,
        [self = shared_from_this(), ready = std::move(ready)](const boost::system::error_code& error) {
            self->tls_->handshaking = false;
            self->tls_->handshakeDeadline.cancel();
            if (error || !self->socket_.is_open()) return self->close();
            self->tls_->established = true;
            ready(self);
        });
}

// Each read takes what one record holds, at most a chunk; the stream reads the socket
// when it has nothing decrypted left. Every read is a turn of its own, so a client that
// sends much cannot keep the others waiting.
void TcpConnection::waitForTlsInput() {
    tls_->stream.async_read_some(
        asio::buffer(tls_->input),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t length) {
            if (!self->owner_) return;
            if (error) return self->lost();  // the end of the stream, or a TLS failure
            self->owner_->onReceived(std::string_view(self->tls_->input.data(), length));
            if (!self->owner_ || self->stopReadingIfPaused()) return;
            self->waitForTlsInput();
        });
}

} // namespace nalo::platform
