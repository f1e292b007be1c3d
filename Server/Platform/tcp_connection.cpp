#include "Platform/tcp_connection.h"

#include "Platform/tls_stream.h"

#include <array>
#include <vector>

namespace nalo::platform {
namespace {
// Connections are served on the one loop thread, so they share one read buffer.
std::array<char, TcpConnection::kReadChunk> readBuffer;
} // namespace

// The connections that were sent something during this turn of the loop; one job at
// the turn's end writes each one's output.
class TcpConnection::FlushList {
public:
    void add(std::shared_ptr<TcpConnection> connection) {
        if (pending_.empty()) asio::post(connection->socket_.get_executor(), [this] { flushAll(); });
        pending_.push_back(std::move(connection));
    }

private:
    void flushAll() {
        flushing_.swap(pending_);
        for (const std::shared_ptr<TcpConnection>& connection : flushing_) {
            connection->flushScheduled_ = false;
            if (connection->owner_) connection->flush();
        }
        flushing_.clear();  // keeps its capacity for the next turn
    }

    std::vector<std::shared_ptr<TcpConnection>> pending_;
    std::vector<std::shared_ptr<TcpConnection>> flushing_;
};

TcpConnection::FlushList& TcpConnection::flushList() {
    static FlushList list;
    return list;
}

TcpConnection::TcpConnection(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {
    boost::system::error_code error;
    socket_.non_blocking(true, error);
    socket_.set_option(asio::ip::tcp::no_delay(true), error);
    const auto peer = socket_.remote_endpoint(error);
    if (!error) peerAddress_ = peer.address().to_string();
}

TcpConnection::TcpConnection(asio::ip::tcp::socket socket, TlsContext& tls) : TcpConnection(std::move(socket)) {
    tls_ = std::make_unique<TlsStream>(socket_, tls);
}

TcpConnection::~TcpConnection() { close(); }

void TcpConnection::start(ConnectionOwner* owner) {
    owner_ = owner;
    waitForInput();
}

void TcpConnection::close() {
    owner_ = nullptr;
    boost::system::error_code ignored;
    // What was sent last (a goodbye) still goes out if the socket takes it at once.
    if (socket_.is_open() && !writeInFlight_ && !queued_.empty()) writeNow(queued_);
    queued_.clear();
    if (socket_.is_open()) {
        // TLS says that the end is meant: the peer need not take it for a cut connection.
        if (tls_ && tls_->established && !writeInFlight_) tls_->stream.shutdown(ignored);
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }
}

// The wait for input is a read into the connection's own small buffer: a waiting read
// is queued without a system call, and the reactor's one read of a short line takes all
// there is, where a bare wait costs a re-arming of the descriptor and a read that
// finds nothing more. A read that fills the buffer goes on in readAvailable.
void TcpConnection::waitForInput() {
    if (tls_) return waitForTlsInput();
    socket_.async_read_some(asio::buffer(firstBytes_),
                            [self = shared_from_this()](const boost::system::error_code& error, std::size_t length) {
                                if (!self->owner_) return;
                                if (error) return self->lost();  // the end of the stream too
                                self->owner_->onReceived(std::string_view(self->firstBytes_.data(), length));
                                if (!self->owner_ || self->stopReadingIfPaused()) return;
                                if (length < self->firstBytes_.size()) return self->waitForInput();
                                self->readAvailable();
                            });
}

void TcpConnection::readAvailable() {
    for (int chunk = 0; chunk < kChunksPerTurn; ++chunk) {
        boost::system::error_code error;
        const std::size_t length = socket_.read_some(asio::buffer(readBuffer), error);
        if (error == asio::error::would_block) return waitForInput();
        if (error || length == 0) return lost();
        owner_->onReceived(std::string_view(readBuffer.data(), length));
        if (!owner_) return;  // the owner closed the connection while handling the input
        if (stopReadingIfPaused()) return;
    }
    // Input is still coming: let the other connections have their turn first.
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        if (self->owner_ && !self->stopReadingIfPaused()) self->readAvailable();
    });
}

bool TcpConnection::stopReadingIfPaused() {
    if (!readingPaused_) return false;
    readingStopped_ = true;
    return true;
}

void TcpConnection::pauseReading() { readingPaused_ = true; }

void TcpConnection::resumeReading() {
    readingPaused_ = false;
    if (!readingStopped_ || !owner_) return;
    readingStopped_ = false;
    waitForInput();
}

TcpConnection::SendResult TcpConnection::send(std::string_view bytes) {
    if (!socket_.is_open()) return SendResult::Failed;
    queued_.append(bytes);
    if (!flushScheduled_ && !writeInFlight_) {
        flushScheduled_ = true;
        flushList().add(shared_from_this());
    }
    return SendResult::Sent;
}

// Everything sent in one turn of the loop goes out in one write.
void TcpConnection::flush() {
    if (writeInFlight_ || queued_.empty()) return;
    if (tls_) return startAsyncWrite(0);  // the stream writes what it can at once itself
    boost::system::error_code error;
    const std::size_t taken = socket_.write_some(asio::buffer(queued_), error);
    if (error && error != asio::error::would_block) return lost();
    if (error) return startAsyncWrite(0);
    if (taken < queued_.size()) return startAsyncWrite(taken);
    queued_.clear();
}

void TcpConnection::startAsyncWrite(std::size_t alreadyTaken) {
    writing_.swap(queued_);
    queued_.clear();
    written_ = alreadyTaken;
    writeQueued();
}

void TcpConnection::writeQueued() {
    writeInFlight_ = true;
    const auto unwritten = asio::buffer(writing_.data() + written_, writing_.size() - written_);
    auto onWritten = [self = shared_from_this()](const boost::system::error_code& error, std::size_t taken) {
        self->writeInFlight_ = false;
        if (!self->owner_) return;
        if (error) return self->lost();
        self->written_ += taken;
        if (self->written_ == self->writing_.size()) {
            self->writing_.swap(self->queued_);
            self->queued_.clear();
            self->written_ = 0;
        }
        if (!self->writing_.empty()) self->writeQueued();
    };
    if (tls_)
        tls_->stream.async_write_some(unwritten, std::move(onWritten));
    else
        socket_.async_write_some(unwritten, std::move(onWritten));
}

void TcpConnection::writeNow(std::string_view bytes) {
    boost::system::error_code ignored;
    if (!tls_)
        socket_.write_some(asio::buffer(bytes), ignored);
    else if (tls_->established)
        tls_->stream.write_some(asio::buffer(bytes), ignored);
}

void TcpConnection::lost() {
    ConnectionOwner* owner = owner_;
    close();
    if (owner) owner->onConnectionLost();
}

} // namespace nalo::platform
