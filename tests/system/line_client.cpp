/*
 * Implements LineClient over a POSIX socket on the loopback address, optionally wrapped in a
 * TlsClientSession. Every send and read turns the timeout into a deadline and waits with poll, so
 * no call blocks past it. Incoming bytes go through fill or fillTls into pending_, from which
 * tryReadLine cuts complete lines. Failures leave a message in error_; a constructor failure also
 * closes the descriptor, which connected() then reports.
 */
#include "line_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace nalo::systest {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
    // Rounds down to whole milliseconds and clamps a passed deadline to 0, so poll only checks
    // readiness without waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on `fd` until the deadline; false on time-out.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        // The time left is recomputed on every pass, so a poll interrupted by a signal (EINTR)
        // retries with less time rather than the full wait; ready > 0 also covers error or hang-up
        // events, which the following recv or TLS step reports.
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready > 0) return true;
        if (ready == 0) return false;
        if (errno != EINTR) return false;
    }
}

} // namespace

LineClient::LineClient(int port, Options options) : options_(options) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return;
    }
    // Set before connect so the smaller buffer applies from the handshake on.
    if (options_.receiveBufferBytes > 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &options_.receiveBufferBytes, sizeof options_.receiveBufferBytes);
    // bindTo closes the socket on failure, so returning here leaves connected() false with the
    // reason in error_.
    if (!options_.localAddress.empty() && !bindTo(options_.localAddress)) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error_ = "connect to 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        close();
        return;
    }
    if (options_.tls) startTls();
}

void LineClient::startTls() {
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    tls_ = std::make_unique<TlsClientSession>(fd_, options_.tlsMaxVersion);
    const auto deadline = Clock::now() + options_.timeout;
    for (;;) {
        const TlsClientSession::Want want = tls_->handshake();
        if (want == TlsClientSession::Want::Nothing) return;
        // One deadline covers the whole handshake; each step either finishes or names the
        // readiness to wait for.
        if (!waitForTls(want, deadline)) break;
    }
    // An empty session error means the deadline passed rather than a TLS failure.
    error_ = "TLS handshake: " + (tls_->error().empty() ? "no answer in time" : tls_->error());
    close();
}

bool LineClient::waitForTls(TlsClientSession::Want want, Clock::time_point deadline) {
    if (want == TlsClientSession::Want::Read) return waitFor(fd_, POLLIN, deadline);
    if (want == TlsClientSession::Want::Write) return waitFor(fd_, POLLOUT, deadline);
    // Any other want, such as End, cannot go on and gives false.
    return want == TlsClientSession::Want::Nothing;
}

LineClient::~LineClient() { close(); }

bool LineClient::bindTo(const std::string& localAddress) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        error_ = "bind to " + localAddress + ": " + std::strerror(errno);
        close();
        return false;
    }
    return true;
}

LineClient::LineClient(LineClient&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), options_(other.options_), pending_(std::move(other.pending_)),
      error_(std::move(other.error_)), peerClosed_(other.peerClosed_), tls_(std::move(other.tls_)) {}

LineClient& LineClient::operator=(LineClient&& other) noexcept {
    if (this != &other) {
        // Releases this client's own socket and session before taking the other's.
        close();
        fd_ = std::exchange(other.fd_, -1);
        options_ = other.options_;
        pending_ = std::move(other.pending_);
        error_ = std::move(other.error_);
        peerClosed_ = other.peerClosed_;
        tls_ = std::move(other.tls_);
    }
    return *this;
}

void LineClient::close() {
    // The TLS close notify is sent only while the socket is open and the peer has not closed;
    // setting fd_ to -1 makes repeated close calls harmless.
    if (tls_ && fd_ >= 0 && !peerClosed_) tls_->shutdown();
    tls_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool LineClient::sendRaw(std::string_view bytes) {
    const auto deadline = Clock::now() + options_.timeout;
    if (tls_) return sendTls(bytes, deadline);
    while (!bytes.empty()) {
        if (fd_ < 0) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE;
        // MSG_DONTWAIT makes a full send buffer return EAGAIN, which is then polled against the
        // deadline.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd_, POLLOUT, deadline)) {
                error_ = "send: no room within " + std::to_string(options_.timeout.count()) + " ms";
                return false;
            }
        } else if (sent < 0 && errno != EINTR) {
            error_ = std::string("send: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool LineClient::sendTls(std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (fd_ < 0) return false;
        std::size_t written = 0;
        const TlsClientSession::Want want = tls_->write(bytes, written);
        // A partial write advances the view first; when the session needs no wait it returns
        // Nothing, which waitForTls passes, so the loop continues with the rest.
        bytes.remove_prefix(written);
        if (!waitForTls(want, deadline)) {
            error_ = "send: " + (tls_->error().empty() ? "no room in time" : tls_->error());
            return false;
        }
    }
    return true;
}

LineClient::Fill LineClient::fill(Clock::time_point deadline) {
    if (fd_ < 0 || peerClosed_) return Fill::Closed;
    if (tls_) return fillTls(deadline);
    if (!waitFor(fd_, POLLIN, deadline)) return Fill::TimedOut;
    // One recv takes at most 64 KiB; a larger burst arrives over several fill calls.
    char buffer[65536];
    const ssize_t received = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (received > 0) {
        pending_.append(buffer, static_cast<std::size_t>(received));
        return Fill::Data;
    }
    // EAGAIN after poll reported readiness counts as Data with nothing appended, so the caller
    // loops and polls again; a return of 0 is the peer's end of data.
    if (received < 0 && (errno == EAGAIN || errno == EINTR)) return Fill::Data;
    if (received < 0) error_ = std::string("recv: ") + std::strerror(errno);
    // Once set, fill returns Closed without touching the socket, while bytes already in pending_
    // stay readable as lines.
    peerClosed_ = true;  // end of data, or a reset
    return Fill::Closed;
}

// Decrypted input may wait inside the session: it is read first, and the socket waited
// for only when the session asks for more.
LineClient::Fill LineClient::fillTls(Clock::time_point deadline) {
    char buffer[16384];
    for (;;) {
        std::size_t received = 0;
        const TlsClientSession::Want want = tls_->read(buffer, sizeof buffer, received);
        if (received > 0) {
            pending_.append(buffer, received);
            return Fill::Data;
        }
        if (want == TlsClientSession::Want::End) {
            peerClosed_ = true;
            return Fill::Closed;
        }
        // Past the deadline this gives TimedOut; a want of Nothing with no bytes loops and reads
        // again.
        if (!waitForTls(want, deadline)) return Fill::TimedOut;
    }
}

std::optional<std::string> LineClient::tryReadLine(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Lines are cut at '\n' only, and a '\r' before it stays in the line: pending "a\r\nb"
        // returns "a\r\n" and leaves "b".
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end + 1);
            pending_.erase(0, end + 1);
            return line;
        }
        // Closed and TimedOut both end without a line, and the partial bytes remain pending.
        if (fill(deadline) != Fill::Data) return std::nullopt;
    }
}

std::string LineClient::readLine() {
    if (std::optional<std::string> line = tryReadLine(options_.timeout)) return *line;
    ADD_FAILURE() << "no complete line within " << options_.timeout.count() << " ms"
                  << (peerClosed_ ? " (the server closed the connection)" : "") << "; pending: \""
                  << pending_ << "\"";
    // Returns the partial line and empties pending_, so a later read does not see those bytes
    // again.
    return std::exchange(pending_, {});
}

std::optional<std::string> LineClient::readUntilClosed(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        switch (fill(deadline)) {
        case Fill::Data: break;
        // Bytes left over from earlier line reads are part of what is returned.
        case Fill::Closed: return std::exchange(pending_, {});
        case Fill::TimedOut: return std::nullopt;
        }
    }
}

} // namespace nalo::systest
