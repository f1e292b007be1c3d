/*
 * A test HTTP server on loopback with one background thread. The thread accepts connections one at
 * a time, reads a request up to its blank line, records it and sends whatever `answer` returns. A
 * nullopt answer keeps the socket open, unanswered, until destruction. Every wait is a 20 ms poll,
 * so the thread notices `stopping_` and the destructor can join it. Recorded requests are guarded
 * by a mutex because tests read them from their own thread.
 */
#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace nalo::kernel::testing {

// A one-connection-at-a-time HTTP server on 127.0.0.1. `answer` gives the whole
// response to a request, or nullopt to hold the connection open without a word.
class TinyHttpServer {
public:
    using Answer = std::function<std::optional<std::string>(const std::string& request)>;

    // nullptr when the port cannot be bound (port 0: any free port).
    static std::unique_ptr<TinyHttpServer> start(std::uint16_t port, Answer answer) {
        // SO_REUSEADDR lets a fixed port such as 80 be bound again soon after an earlier run
        // closed it.
        int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // After binding, `getsockname` gives the port the system picked when 0 was asked for.
        socklen_t length = sizeof address;
        if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(socket, 8) != 0 ||
            getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(socket);
            return nullptr;
        }
        // The constructor is private, so `start` is the only way to get a server, and only with a
        // bound, listening socket.
        return std::unique_ptr<TinyHttpServer>(new TinyHttpServer(socket, ntohs(address.sin_port), std::move(answer)));
    }

    // Stops the thread first, which returns within one 20 ms poll. Only then does it close held
    // connections and the listener the thread was using.
    ~TinyHttpServer() {
        stopping_ = true;
        thread_.join();
        for (int held : held_) close(held);
        close(listener_);
    }

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_; }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Members initialize in declaration order and `thread_` is declared last, so `run` starts only
    // after every other member is set.
    TinyHttpServer(int listener, std::uint16_t port, Answer answer)
        : listener_(listener), port_(port), answer_(std::move(answer)), thread_([this] { run(); }) {}

    bool readable(int socket) {
        pollfd wanted{socket, POLLIN, 0};
        // The 20 ms timeout bounds how long any loop here goes without checking `stopping_`.
        return poll(&wanted, 1, 20) > 0;
    }

    void run() {
        while (!stopping_) {
            if (!readable(listener_)) continue;
            int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            // Counts every accepted connection, even one whose request never arrives.
            ++connections_;
            serve(connection);
        }
    }

    void serve(int connection) {
        std::string request = readRequest(connection);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        std::optional<std::string> response = answer_(request);
        // The client gets neither data nor a close, which is what time-out tests need.
        if (!response) {
            held_.push_back(connection);
            return;
        }
        // Sends until the whole response is out. MSG_NOSIGNAL keeps a peer that closed early from
        // raising SIGPIPE in the test process.
        for (std::size_t sent = 0; sent < response->size();) {
            ssize_t written = send(connection, response->data() + sent, response->size() - sent, MSG_NOSIGNAL);
            if (written <= 0) break;
            sent += static_cast<std::size_t>(written);
        }
        // Half-closing marks the end of the response. The loop then drains input until the peer
        // closes, goes quiet for 20 ms, or the server stops. Closing with unread data could reset
        // the connection before the client has read the body.
        shutdown(connection, SHUT_WR);
        char rest[256];
        while (!stopping_ && readable(connection) && recv(connection, rest, sizeof rest, 0) > 0) {
        }
        close(connection);
    }

    std::string readRequest(int connection) {
        std::string request;
        char buffer[1024];
        // Only the headers are read: a request body after the blank line is not waited for. A peer
        // that closes, or a stop, returns whatever has arrived.
        while (!stopping_ && request.find("\r\n\r\n") == std::string::npos) {
            if (!readable(connection)) continue;
            ssize_t received = recv(connection, buffer, sizeof buffer, 0);
            if (received <= 0) break;
            request.append(buffer, static_cast<std::size_t>(received));
        }
        return request;
    }

    int listener_;
    std::uint16_t port_;
    Answer answer_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
    std::thread thread_;
};

} // namespace nalo::kernel::testing
