// The parts of TcpConnection that differ when it speaks TLS: the handshake, the reads, the
// writes of the queued output (the queue itself is the plain path's, tcp_connection.cpp)
// and the end. Kept apart so that the plain path's code stays as it is.
#include "Platform/tcp_connection.h"

#include "Platform/tls_stream.h"

namespace nalo::platform {

TcpConnection::TcpConnection(asio::ip::tcp::socket socket, TlsContext& tls) : TcpConnection(std::move(socket)) {
    tls_.reset(new TlsStream(socket_, tls));
}

void TcpConnection::TlsStreamDeleter::operator()(TlsStream* stream) const { delete stream; }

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
            if (error) {  // the end of the stream, or a TLS failure: nothing more is written
                self->tls_->established = false;
                return self->lost();
            }
            self->owner_->onReceived(std::string_view(self->tls_->input.data(), length));
            if (!self->owner_ || self->stopReadingIfPaused()) return;
            self->waitForTlsInput();
        });
}

void TcpConnection::writeQueuedTls() {
    tls_->stream.async_write_some(asio::buffer(writing_.data() + written_, writing_.size() - written_),
                                  [self = shared_from_this()](const boost::system::error_code& error, std::size_t taken) {
                                      if (error) self->tls_->established = false;
                                      self->onWritten(error, taken);
                                  });
}

// TLS says that the end is meant, so that the peer need not take it for a cut connection.
// Nothing is written after a failure, nor beside a write under way (they would share the
// stream's output buffer).
void TcpConnection::endTls() {
    if (!socket_.is_open() || !tls_->established || writeInFlight_) return;
    boost::system::error_code ignored;
    if (!queued_.empty()) tls_->stream.write_some(asio::buffer(queued_), ignored);
    tls_->stream.shutdown(ignored);
}

} // namespace nalo::platform
