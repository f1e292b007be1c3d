#pragma once
#include "Platform/asio.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace nalo::platform {

class TlsContext;

// What a connection reports to the object that owns it, on the message loop.
class ConnectionOwner {
public:
    virtual ~ConnectionOwner() = default;
    // Bytes arrived: a chunk of at most TcpConnection::kReadChunk bytes.
    virtual void onReceived(std::string_view bytes) = 0;
    // The peer closed the connection, or reading or writing failed.
    virtual void onConnectionLost() = 0;
};

// A TCP connection that never blocks its thread: input is reported as it arrives;
// output is gathered during a turn of the loop and written once at its end as far as
// the socket takes it, the rest asynchronously. A connection made with a TLS context
// speaks TLS over its socket; its owner sees the same plain bytes either way.
class TcpConnection : public std::enable_shared_from_this<TcpConnection> {
public:
    static constexpr std::size_t kReadChunk = 1024;
    // Bytes of the read that waits for input: a usual command line fits.
    static constexpr std::size_t kFirstRead = 128;
    // Chunks read in one turn before other connections get theirs.
    static constexpr int kChunksPerTurn = 64;

    explicit TcpConnection(asio::ip::tcp::socket socket);
    // A TLS connection: start() it once handshake() has reported it ready.
    TcpConnection(asio::ip::tcp::socket socket, TlsContext& tls);
    ~TcpConnection();

    // The server's side of the TLS handshake, without blocking: `ready` gets the
    // connection once it is done. A handshake that fails, or that has not finished
    // within `limit`, closes the connection quietly and `ready` is never called.
    using ReadyHandler = std::function<void(std::shared_ptr<TcpConnection>)>;
    void handshake(std::chrono::milliseconds limit, ReadyHandler ready);

    // Starts reporting input to `owner`.
    void start(ConnectionOwner* owner);
    // Reports input to `owner` from now on, with reading as it stands (paused or not): a
    // started connection changes hands this way.
    void changeOwner(ConnectionOwner* owner) { owner_ = owner; }
    // Forgets the owner and closes the socket; pending operations end quietly.
    void close();
    // Stops reading; once everything sent so far has gone out, closes the socket and calls
    // `closed`. A peer that does not read keeps it open: the owner bounds the wait and
    // closes. A failed write reports the connection lost instead.
    void closeWhenSent(std::function<void()> closed);
    bool isOpen() const { return socket_.is_open(); }

    // Input stops being reported (it waits in the socket) until resumed; a read already
    // under way may still report once.
    void pauseReading();
    void resumeReading();

    enum class SendResult { Sent, Failed };
    SendResult send(std::string_view bytes);
    // Bytes handed to send() that the socket has not taken yet.
    std::size_t unsentBytes() const { return queued_.size() + (writing_.size() - written_); }

    std::string peerAddress() const { return peerAddress_; }

private:
    class FlushList;
    static FlushList& flushList();
    // All that TLS needs lives in tcp_connection_tls.cpp, out of the plain path's way.
    struct TlsStream;
    struct TlsStreamDeleter {
        void operator()(TlsStream* stream) const;
    };

    void startReading();
    void waitForInput();
    void waitForTlsInput();
    // True when reading was paused: the read loop stops until resumeReading().
    bool stopReadingIfPaused();
    void readAvailable();
    void flush();
    void startAsyncWrite(std::size_t alreadyTaken);
    void writeQueued();
    void writeQueuedTls();
    void onWritten(const boost::system::error_code& error, std::size_t taken);
    // The goodbye and TLS's own end of the stream, as far as the socket takes them at once.
    void endTls();
    void lost();
    // Ends a closeWhenSent() once nothing is left to write.
    void closeIfSent();

    asio::ip::tcp::socket socket_;
    ConnectionOwner* owner_ = nullptr;
    std::string peerAddress_;
    std::array<char, kFirstRead> firstBytes_;
    std::string writing_;        // being written asynchronously
    std::size_t written_ = 0;    // bytes of writing_ already taken by the socket
    std::string queued_;         // waiting behind writing_
    bool writeInFlight_ = false;
    bool flushScheduled_ = false;
    bool readingPaused_ = false;
    std::function<void()> whenSentAndClosed_;  // set by closeWhenSent()
    bool readingStopped_ = false;  // no read is under way because of the pause
    std::unique_ptr<TlsStream, TlsStreamDeleter> tls_;  // only on connections that speak TLS
};

} // namespace nalo::platform
