/*
 * Runs many non-blocking TCP clients on one thread with edge-triggered epoll, each named by its
 * index in clients_. Each turn waits for events, completes connects, drains readable sockets into
 * lines or WebSocket messages for the handler, calls onTurn, then writes each client queued in
 * dirty_ once. send only buffers; a closed client keeps its slot with fd -1 so numbers stay valid.
 */
#include "line_loop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace nalo::bench {

namespace {

// A read shorter than this is taken as a drained socket.
constexpr std::size_t kReadSize = 64 * 1024;
constexpr int kEventBatch = 256;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Acknowledges received data at once instead of delaying the ACK. A server that leaves
// Nagle's algorithm on (inspircd does) holds its next small write until the ACK comes, so
// delayed ACKs would stall it for up to 40 ms; the kernel clears the option again by
// itself, so it is set after every read.
void acknowledgeAtOnce(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

} // namespace

LineLoop::LineLoop(Handler& handler) : handler_(handler), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (epoll_ < 0) fail("epoll_create1");
}

LineLoop::~LineLoop() {
    for (Client& client : clients_)
        if (client.fd >= 0) ::close(client.fd);
    ::close(epoll_);
}

std::size_t LineLoop::open(const sockaddr_in& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("socket");
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The new client's index, also stored in the epoll event to map events back to it.
    const std::size_t number = clients_.size();
    clients_.emplace_back();
    Client& client = clients_.back();
    client.fd = fd;
    ++openCount_;
    // Non-blocking connect: EINPROGRESS means the outcome arrives later and is handled in
    // finishConnect.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) fail("connect");
        client.connecting = true;
    }
    epoll_event event{};
    // Edge-triggered, so readFrom must drain the socket and leftover output waits for the next
    // EPOLLOUT edge.
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    event.data.u64 = number;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) fail("epoll_ctl");
    return number;
}

std::size_t LineLoop::openWebSocket(const sockaddr_in& address, std::string_view target) {
    const std::size_t number = open(address);
    clients_[number].web = std::make_unique<WebChatFraming>();
    // The upgrade request goes in unframed; flush holds it until the connect has finished.
    clients_[number].output = WebChatFraming::upgradeRequest(target);
    send(number, {});
    return number;
}

// Only buffers and queues the client once; the write happens at the end of the turn, and empty
// bytes just queue the output already there.
void LineLoop::send(std::size_t number, std::string_view bytes) {
    Client& client = clients_[number];
    if (client.fd < 0) return;
    if (client.web)
        WebChatFraming::frameLines(bytes, client.output);
    else
        client.output.append(bytes);
    if (!client.queued) {
        client.queued = true;
        dirty_.push_back(number);
    }
}

void LineLoop::close(std::size_t number) { closeWith(number, false); }

// The fd check makes a second call do nothing, so openCount_ drops once; the slot stays and its
// buffers are freed.
void LineLoop::closeWith(std::size_t number, bool tellHandler) {
    Client& client = clients_[number];
    if (client.fd < 0) return;
    ::close(client.fd);
    client.fd = -1;
    client.input.clear();
    client.input.shrink_to_fit();
    client.output.clear();
    client.output.shrink_to_fit();
    --openCount_;
    if (tellHandler) handler_.onClosed(number);
}

bool LineLoop::run(Clock::time_point deadline, const std::function<bool()>& done) {
    wakeAt_ = Clock::now();  // the handler may have work due at once
    while (!done()) {
        const Clock::time_point now = Clock::now();
        // False when the deadline passes before done is true.
        if (now >= deadline) return false;
        turn(std::min(deadline, wakeAt_));
    }
    return true;
}

void LineLoop::turn(Clock::time_point wakeAt) {
    const Clock::time_point now = Clock::now();
    int timeoutMs = 1000;  // `done` is asked at least once a second
    // Queued output or due work means no wait; else the gap is rounded up, e.g. 2.3 ms waits 3 ms.
    if (wakeAt <= now || !dirty_.empty()) timeoutMs = 0;
    else if (wakeAt - now < std::chrono::seconds(1))
        timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count());
    epoll_event events[kEventBatch];
    const int count = ::epoll_wait(epoll_, events, kEventBatch, timeoutMs);
    // On EINTR count is -1: no events are handled, but onTurn and the flush still run.
    if (count < 0 && errno != EINTR) fail("epoll_wait");
    for (int i = 0; i < count; ++i) {
        const std::size_t number = events[i].data.u64;
        // The handler may have closed it during an earlier event of this batch.
        if (clients_[number].fd < 0) continue;
        if (clients_[number].connecting && (events[i].events & (EPOLLOUT | EPOLLERR | EPOLLHUP))) finishConnect(number);
        if (clients_[number].fd < 0) continue;
        const bool peerClosed = events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR);
        // A hang-up or error also reads, so remaining data reaches the handler and the end of the
        // stream closes the client.
        if (peerClosed || (events[i].events & EPOLLIN)) readFrom(number, peerClosed);
        // Output left by a partial write is queued for this turn's flush.
        if (clients_[number].fd >= 0 && (events[i].events & EPOLLOUT) && !clients_[number].output.empty())
            send(number, {});
    }
    wakeAt_ = handler_.onTurn(Clock::now());
    std::vector<std::size_t> pending;
    // Sends made during flush, such as from onClosed, go to a fresh dirty_ for the next turn.
    pending.swap(dirty_);
    for (const std::size_t number : pending) {
        clients_[number].queued = false;
        flush(number);
    }
}

void LineLoop::finishConnect(std::size_t number) {
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(clients_[number].fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) {
        closeWith(number, true);
        return;
    }
    clients_[number].connecting = false;
    if (!clients_[number].output.empty()) send(number, {});
}

void LineLoop::readFrom(std::size_t number, bool peerClosed) {
    char buffer[kReadSize];
    for (;;) {
        const ssize_t length = ::read(clients_[number].fd, buffer, sizeof buffer);
        // 0 is end of file; errors other than EAGAIN and EINTR also close the client and tell the
        // handler.
        if (length == 0 || (length < 0 && errno != EAGAIN && errno != EINTR)) {
            closeWith(number, true);
            return;
        }
        if (length < 0) return;
        readTime_ = Clock::now();
        acknowledgeAtOnce(clients_[number].fd);
        clients_[number].input.append(buffer, static_cast<std::size_t>(length));
        if (clients_[number].web)
            takeMessages(number);
        else
            takeLines(number);
        if (clients_[number].fd < 0) return;  // the handler closed it
        // A short read has drained the socket; only a closing peer is read to the end.
        if (static_cast<std::size_t>(length) < sizeof buffer && !peerClosed) return;
    }
}

void LineLoop::takeLines(std::size_t number) {
    std::string& input = clients_[number].input;
    std::size_t start = 0;
    // Erases once after the loop; e.g. "a\r\nb\nc" yields "a" and "b" and keeps "c" for the next
    // read.
    for (std::size_t end; (end = input.find('\n', start)) != std::string::npos; start = end + 1) {
        // Points into input, which is erased afterwards, so the handler must copy what it keeps.
        std::string_view line(input.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        handler_.onLine(number, line);
        if (clients_[number].fd < 0) return;  // the handler closed it
    }
    input.erase(0, start);
}

void LineLoop::takeMessages(std::size_t number) {
    Client& client = clients_[number];
    const bool wasOpen = client.web->state() == WebChatFraming::State::Open;
    std::string input = std::move(client.input);  // the handler may close the client meanwhile
    client.input.clear();
    std::string reply;
    const WebChatFraming::State state = client.web->feed(
        input, [&](std::string_view message) {
            if (clients_[number].fd >= 0) handler_.onLine(number, message);
        },
        reply);
    if (client.fd < 0) return;
    // Put back for the next read only if the client is still open.
    client.input = std::move(input);
    if (!reply.empty()) {
        // The reply bytes from feed go out as they are, not through frameLines.
        client.output += reply;
        send(number, {});
    }
    if (state == WebChatFraming::State::Closed) return closeWith(number, true);
    // Fires once, on the turn the state first reaches Open.
    if (!wasOpen && state == WebChatFraming::State::Open) handler_.onOpened(number);
}

void LineLoop::flush(std::size_t number) {
    Client& client = clients_[number];
    if (client.fd < 0 || client.connecting || client.output.empty()) return;
    // MSG_NOSIGNAL makes a closed peer an error instead of SIGPIPE.
    const ssize_t written = ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
    if (written < 0) {
        if (errno != EAGAIN && errno != EINTR) closeWith(number, true);
        return;  // EPOLLOUT brings it back
    }
    // The rest waits for the EPOLLOUT edge, which queues the client again in turn.
    client.output.erase(0, static_cast<std::size_t>(written));
}

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

sockaddr_in parseAddress(const std::string& hostAndPort) {
    const std::size_t colon = hostAndPort.rfind(':');
    sockaddr_in address = loopbackAddress(colon == std::string::npos ? 0 : std::atoi(hostAndPort.c_str() + colon + 1));
    if (colon == std::string::npos || address.sin_port == 0 ||
        ::inet_pton(AF_INET, hostAndPort.substr(0, colon).c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("not an address host:port: " + hostAndPort);
    return address;
}

} // namespace nalo::bench
