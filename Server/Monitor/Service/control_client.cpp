/*
 * Sends one control code to a running monitor host over its Unix control socket and prints the
 * answer. sendMonitorControl resolves the work space's folders, derives the socket path from them
 * and opens a Connection. The Connection owns the socket descriptor and gives it ten-second send
 * and receive timeouts. It writes the code as a decimal line and reads back one answer line. The
 * exit code is 1 when any step fails or the answer is the bad-request text, else 0.
 */
#include "Monitor/Service/control_client.h"

#include "Monitor/Service/monitor_paths.h"
#include "Monitor/Service/service_controls.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace nalo::monitor {
namespace {

// Generous: the host answers as soon as the library's entry point has returned.
constexpr int kExchangeSeconds = 10;
// An answer that reaches this many characters without a line end counts as no answer, so reading
// stops even if the line end never comes.
constexpr std::size_t kAnswerLimit = 256;

int fail(const std::string& text) {
    std::fprintf(stderr, "NALOMonitorServ: %s\n", text.c_str());
    return 1;
}

class Connection {
public:
    Connection() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // With these timeouts, send and recv fail after ten seconds, and send() and readLine()
        // both treat that failure as the end of the exchange.
        const timeval limit{kExchangeSeconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connect(const std::string& path) {
        sockaddr_un address{};
        if (fd_ < 0) return false;
        // sun_path must hold the path plus its terminating zero, hence >=: with the 108-byte
        // sun_path of Linux, at most 107 characters fit.
        if (path.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return false;
        }
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }

    bool send(const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a partial
            // send loops on the rest, and EINTR retries.
            const ssize_t done = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) return false;
            sent += static_cast<std::size_t>(done);
        }
        return true;
    }

    // The answer line without its line end; false when none came in time.
    bool readLine(std::string& line) {
        char c = 0;
        while (line.size() < kAnswerLimit) {
            // One byte per recv so nothing past the line end is consumed; a timeout, an error or a
            // closed connection (0 bytes) all end in false.
            const ssize_t got = ::recv(fd_, &c, 1, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            if (c == '\n') return true;
            line.push_back(c);
        }
        return false;
    }

private:
    int fd_;
};

} // namespace

int sendMonitorControl(const service::ServiceOptions& options) {
    std::string error;
    const auto folders = monitorFolders(options, error);
    if (!folders) return fail(error);
    const std::string path = controlSocketPath(*folders);
    Connection connection;
    if (!connection.connect(path))
        return fail("cannot reach the monitor at " + path + " (" + std::strerror(errno) + "): is it running?");
    std::string answer;
    if (!connection.send(std::to_string(options.controlCode) + "\n") || !connection.readLine(answer))
        return fail("no answer from the monitor at " + path);
    std::printf("%s\n", answer.c_str());
    // Only the refuse action answers with kBadServiceRequest, so "stopping", "ignored" and the
    // library answer all count as success.
    return answer == kBadServiceRequest ? 1 : 0;
}

} // namespace nalo::monitor
