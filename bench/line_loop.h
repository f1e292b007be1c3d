#pragma once
// One thread, many TCP clients speaking lines: connects without blocking, splits what
// arrives into lines (LF ends a line, a CR before it is dropped) and hands them to a
// handler, gathers what the handler sends and writes it once per client per loop turn.
#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "web_chat_framing.h"

namespace nalo::bench {

using Clock = std::chrono::steady_clock;

class LineLoop {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void onLine(std::size_t client, std::string_view line) = 0;
        virtual void onClosed(std::size_t client) { (void)client; }
        // A WebSocket client's upgrade was accepted.
        virtual void onOpened(std::size_t client) { (void)client; }
        // Called once per loop turn after the lines; returns when it wants the next turn
        // at the latest.
        virtual Clock::time_point onTurn(Clock::time_point now) { (void)now; return Clock::time_point::max(); }
    };

    explicit LineLoop(Handler& handler);
    ~LineLoop();
    LineLoop(const LineLoop&) = delete;
    LineLoop& operator=(const LineLoop&) = delete;

    // Starts a connection and returns its client number (0, 1, ... in order of opening).
    // What is sent before the connection is made waits for it.
    std::size_t open(const sockaddr_in& address);
    // The same for a WebSocket to `target` (e.g. "/chat/ws?key=..."): each line sent goes
    // as one text message, each message received is one line.
    std::size_t openWebSocket(const sockaddr_in& address, std::string_view target);
    void send(std::size_t client, std::string_view bytes);
    void close(std::size_t client);
    bool isOpen(std::size_t client) const { return clients_[client].fd >= 0; }
    std::size_t openCount() const { return openCount_; }

    // Runs turns until `done` says so or the deadline passes; true when done.
    bool run(Clock::time_point deadline, const std::function<bool()>& done);
    // When the last read that produced lines happened: the arrival time of those lines.
    Clock::time_point readTime() const { return readTime_; }

private:
    struct Client {
        int fd = -1;
        bool connecting = false;
        bool queued = false;  // in dirty_
        std::string input;
        std::string output;
        std::unique_ptr<WebChatFraming> web;  // set on WebSocket clients
    };

    void turn(Clock::time_point wakeAt);
    void readFrom(std::size_t client, bool peerClosed);
    // Passes the lines of the client's input to the handler.
    void takeLines(std::size_t client);
    void takeMessages(std::size_t client);
    void flush(std::size_t client);
    void finishConnect(std::size_t client);
    void closeWith(std::size_t client, bool tellHandler);

    Handler& handler_;
    int epoll_;
    std::deque<Client> clients_;  // a deque: opening a client keeps the others in place
    std::vector<std::size_t> dirty_;
    std::size_t openCount_ = 0;
    Clock::time_point readTime_{};
    Clock::time_point wakeAt_ = Clock::time_point::max();
};

sockaddr_in loopbackAddress(int port);
// "host:port" with a dotted IPv4 address; throws on anything else.
sockaddr_in parseAddress(const std::string& hostAndPort);

} // namespace nalo::bench
