#include "Platform/tcp_connection.h"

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

TcpConnection::~TcpConnection() { close(); }

void TcpConnection::start(ConnectionOwner* owner) {
    owner_ = owner;
    startReading();
}

// The plain read loop goes on by itself (waitForInput, readAvailable); so does the TLS one.
// The TLS branches here and below are marked unlikely so that the compiler keeps the plain
// path as it compiles it without them (the socket's send inlined into flush, say).
void TcpConnection::startReading() {
    if (tls_) [[unlikely]]
        waitForTlsInput();
    else
        waitForInput();
}

void TcpConnection::close() {
    owner_ = nullptr;
    boost::system::error_code ignored;
    if (tls_) [[unlikely]]
        endTls();
    // What was sent last (a goodbye) still goes out if the socket takes it at once.
    else if (socket_.is_open() && !writeInFlight_ && !queued_.empty())
        socket_.write_some(asio::buffer(queued_), ignored);
    queued_.clear();
    if (socket_.is_open()) {
        socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }
}

// The wait for input is a read into the connection's own small buffer: a waiting read
// is queued without a system call, and the reactor's one read of a short line takes all
// there is, where a bare wait costs a re-arming of the descriptor and a read that
// finds nothing more. A read that fills the buffer goes on in readAvailable.
void TcpConnection::waitForInput() {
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
    startReading();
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
    if (writeInFlight_ || queued_.empty()) return closeIfSent();
    if (tls_) [[unlikely]]
        return startAsyncWrite(0);  // a TLS stream writes what the socket takes at once itself
    boost::system::error_code error;
    const std::size_t taken = socket_.write_some(asio::buffer(queued_), error);
    if (error && error != asio::error::would_block) return lost();
    if (error) return startAsyncWrite(0);
    if (taken < queued_.size()) return startAsyncWrite(taken);
    queued_.clear();
    closeIfSent();
}

void TcpConnection::startAsyncWrite(std::size_t alreadyTaken) {
    writing_.swap(queued_);
    queued_.clear();
    written_ = alreadyTaken;
    writeQueued();
}

void TcpConnection::writeQueued() {
    writeInFlight_ = true;
    if (tls_) [[unlikely]]
        return writeQueuedTls();
    socket_.async_write_some(asio::buffer(writing_.data() + written_, writing_.size() - written_),
                             [self = shared_from_this()](const boost::system::error_code& error, std::size_t taken) {
                                 self->onWritten(error, taken);
                             });
}

void TcpConnection::onWritten(const boost::system::error_code& error, std::size_t taken) {
    writeInFlight_ = false;
    if (!owner_) return;
    if (error) return lost();
    written_ += taken;
    if (written_ == writing_.size()) {
        writing_.swap(queued_);
        queued_.clear();
        written_ = 0;
    }
    if (!writing_.empty()) return writeQueued();
    closeIfSent();
}

void TcpConnection::closeWhenSent(std::function<void()> closed) {
    whenSentAndClosed_ = std::move(closed);
    pauseReading();
    if (!flushScheduled_) flush();
}

void TcpConnection::closeIfSent() {
    if (!whenSentAndClosed_ || writeInFlight_ || !queued_.empty()) return;
    const std::function<void()> closed = std::move(whenSentAndClosed_);
    whenSentAndClosed_ = nullptr;
    close();
    closed();
}

void TcpConnection::lost() {
    ConnectionOwner* owner = owner_;
    close();
    if (owner) owner->onConnectionLost();
}

} // namespace nalo::platform
