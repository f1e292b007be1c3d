// nalo-floor: the least a fan-out chat server must do, to show how close ours comes to
// the machine's limit. One thread and epoll; lines are framed from each read and every
// client's output of a loop turn goes out in one write. It speaks just enough of our
// protocol for the fan-out scenario: `user` and `pass` are taken as they come, `call`
// joins the one party (call 1), `msg 1,text` goes to every member as a chat line, `quit`
// says goodbye.
// Usage: nalo-floor [--port N]   (0, the default, takes a free port; the port is printed
// as "port N" on the first line of output)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Output is checked against this limit when flushed; a client holding more than 1 MiB unwritten is
// dropped.
constexpr std::size_t kOutputLimit = 1 << 20;  // a client that stops reading is dropped

// A client slot; `fd` of -1 marks it free.
struct Client {
    int fd = -1;
    std::string id;
    std::string input;
    std::string output;
    bool dirty = false;
    bool member = false;
    bool closing = false;  // close once the output is written
};

class FloorServer {
public:
    explicit FloorServer(int port);
    int port() const { return port_; }
    [[noreturn]] void run();

private:
    void accept();
    void readFrom(int fd);
    void handle(Client& client, std::string_view line);
    void relay(Client& sender, std::string_view arguments);
    void send(Client& client, std::string_view bytes);
    void flush(Client& client);
    void drop(Client& client);

    int listener_ = -1;
    int epoll_ = -1;
    int port_ = 0;
    // Grown in `accept` to hold the highest descriptor; descriptors are reused, so slots are reset
    // on reuse.
    std::vector<Client> clients_;  // indexed by descriptor
    // Descriptors of the party members, each once; `relay` sends every message to all of them.
    std::vector<int> members_;
    // Clients with output queued this turn; the `dirty` flag keeps each descriptor here at most
    // once.
    std::vector<int> dirty_;
    long messageNumber_ = 0;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "nalo-floor: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

FloorServer::FloorServer(int port) {
    // The listener is non-blocking so the accept loop ends when no connection is waiting.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    // Only the loopback address is listened on.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
    if (::listen(listener_, SOMAXCONN) != 0) fail("listen");
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    epoll_ = ::epoll_create1(0);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event);
}

void FloorServer::run() {
    epoll_event events[256];
    for (;;) {
        // A timeout of -1 waits until something happens.
        const int count = ::epoll_wait(epoll_, events, 256, -1);
        if (count < 0 && errno != EINTR) fail("epoll_wait");
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listener_) accept();
            else {
                // A writable edge retries output left over from a short write by queueing the
                // client to flush again.
                if (events[i].events & EPOLLOUT && clients_[fd].fd >= 0 && !clients_[fd].output.empty())
                    send(clients_[fd], {});
                // Hang-ups and errors go through the read, which sees 0 or an error and drops the
                // client.
                if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readFrom(fd);
            }
        }
        // The queue is swapped out before flushing so each client with output is written once per
        // turn, however many lines it got, and `dirty_` starts the next turn empty.
        std::vector<int> pending;
        pending.swap(dirty_);
        for (const int fd : pending)
            if (clients_[fd].fd >= 0) flush(clients_[fd]);
    }
}

void FloorServer::accept() {
    for (;;) {
        // Accepts until the non-blocking call fails, which ends the burst when no connection is
        // waiting.
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK);
        if (fd < 0) return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (static_cast<std::size_t>(fd) >= clients_.size()) clients_.resize(static_cast<std::size_t>(fd) + 1);
        // The slot may hold an earlier client with the same descriptor, so it is reset.
        clients_[fd] = Client{};
        clients_[fd].fd = fd;
        epoll_event event{};
        // Edge-triggered events fire once per change, so `readFrom` reads until EAGAIN and output
        // left over waits for the next writable edge.
        event.events = EPOLLIN | EPOLLOUT | EPOLLET;
        event.data.fd = fd;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
        send(clients_[fd], "+OK NALO floor server\r\n");
    }
}

void FloorServer::readFrom(int fd) {
    char buffer[16384];
    for (;;) {
        Client& client = clients_[fd];
        if (client.fd < 0) return;
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        // EAGAIN means the socket is drained for now.
        if (length < 0 && (errno == EAGAIN || errno == EINTR)) return;
        // A read of 0 means the peer closed; any other error also drops the client.
        if (length <= 0) {
            drop(client);
            return;
        }
        client.input.append(buffer, static_cast<std::size_t>(length));
        std::size_t start = 0;
        for (std::size_t end; client.fd >= 0 && (end = client.input.find('\n', start)) != std::string::npos;
             start = end + 1) {
            std::string_view line(client.input.data() + start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            handle(client, line);
        }
        // An unfinished line stays at the front of the input for the next read.
        if (client.fd >= 0) client.input.erase(0, start);
    }
}

void FloorServer::handle(Client& client, std::string_view line) {
    // Without a space the whole line is the command and there are no arguments.
    const std::size_t space = line.find(' ');
    const std::string_view command = line.substr(0, space);
    const std::string_view arguments = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // A `msg` from a client that has not joined falls through to the -ERR reply.
    if (command == "msg" && client.member) relay(client, arguments);
    else if (command == "user") {
        // Any user id is taken and `pass` is accepted without a check.
        client.id = arguments;
        send(client, "+OK Password required for " + client.id + ".\r\n");
    } else if (command == "pass") send(client, "+OK\r\n");
    else if (command == "call") {
        // The member flag keeps a repeated `call` from listing the client twice.
        if (!client.member) members_.push_back(client.fd);
        client.member = true;
        send(client, "+OK 1\r\n");
    } else if (command == "quit") {
        send(client, "+OK Bye NALO Talk Server.\r\n");
        // The client is closed by `flush` once the goodbye has been written.
        client.closing = true;
    } else send(client, "-ERR 9999,\"" + std::string(line) + "\"\r\n");
}

void FloorServer::relay(Client& sender, std::string_view arguments) {
    const std::size_t comma = arguments.find(',');
    // The text is the field after the call id up to the next comma, e.g. "1,hello" gives hello,
    // "1,a,b" gives a, and no comma gives an empty text.
    std::string_view text = comma == std::string_view::npos ? std::string_view() : arguments.substr(comma + 1);
    text = text.substr(0, text.find(','));
    std::string line = "#msg 1," + std::to_string(++messageNumber_) + ",0," + sender.id + ",,\"\",,,,\"";
    // Each double quote is doubled inside the quoted field.
    for (const char c : text) line.append(c == '"' ? 2 : 1, c);
    line += "\"\r\n";
    // The sender is a member too, so it gets its own message back.
    for (const int fd : members_) send(clients_[fd], line);
    send(sender, "+OK\r\n");
}

void FloorServer::send(Client& client, std::string_view bytes) {
    client.output.append(bytes);
    // Queues the client for flushing once per turn.
    if (!client.dirty) {
        client.dirty = true;
        dirty_.push_back(client.fd);
    }
}

void FloorServer::flush(Client& client) {
    client.dirty = false;
    // A client over the limit is dropped without a further write.
    if (client.output.size() > kOutputLimit) {
        drop(client);
        return;
    }
    // A short write keeps the rest; it is retried when the socket next becomes writable.
    const ssize_t written = ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
    if (written < 0 && errno != EAGAIN && errno != EINTR) {
        drop(client);
        return;
    }
    if (written > 0) client.output.erase(0, static_cast<std::size_t>(written));
    // A quitting client is closed only after its last output has gone out.
    if (client.closing && client.output.empty()) drop(client);
}

void FloorServer::drop(Client& client) {
    if (client.fd < 0) return;
    // Only members are listed, so only they need removing.
    if (client.member) std::erase(members_, client.fd);
    ::close(client.fd);
    // Resetting the slot sets `fd` to -1, which the event loop and flush checks treat as gone.
    client = Client{};
}

} // namespace

int main(int argc, char** argv) {
    int port = 0;
    // A non-number port makes `atoi` return 0, so a free port is taken.
    if (argc == 3 && std::string_view(argv[1]) == "--port") port = std::atoi(argv[2]);
    else if (argc != 1) {
        std::fprintf(stderr, "usage: nalo-floor [--port N]\n");
        return 2;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        // The soft descriptor limit is raised to the hard one so the server can hold as many
        // clients as allowed.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    ::signal(SIGPIPE, SIG_IGN);
    FloorServer server(port);
    // The port line is flushed at once so a process reading the output sees it before any client
    // connects.
    std::printf("port %d\n", server.port());
    std::fflush(stdout);
    server.run();
}
