// Logins over loopback against the real server, with 100 and with 100,000 registered
// users: each round connects, reads the greeting, gives `user` and `pass`, waits for
// the "+OK" of the login and quits. Prints microseconds per login.
// Usage: login_bench [logins]   (default 2000; run from the build folder's bin/ or give
// NALO_SERVICE=path/to/NalotalkService)

#include "bench_work_space.h"
#include "server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>

namespace {

using nalo::bench::BenchWorkSpace;
using Clock = std::chrono::steady_clock;

// Reads until `expected` has arrived at the end of what was read.
bool readUntil(int fd, const std::string& expected) {
    std::string received;
    char buffer[4096];
    while (received.size() < expected.size() || received.compare(received.size() - expected.size(), expected.size(), expected) != 0) {
        const ssize_t length = ::read(fd, buffer, sizeof buffer);
        if (length <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(length));
    }
    return true;
}

bool logInOnce(int port, const std::string& id) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && readUntil(fd, "\r\n");
    const std::string login = "user " + id + "\npass " + id + "\n";
    ok = ok && ::write(fd, login.data(), login.size()) == static_cast<ssize_t>(login.size()) && readUntil(fd, "+OK\r\n");
    ok = ok && ::write(fd, "quit\n", 5) == 5 && readUntil(fd, "Server.\r\n");
    ::close(fd);
    return ok;
}

double microsecondsPerLogin(const std::string& service, int users, int logins) {
    const BenchWorkSpace workSpace({.users = users});
    nalo::bench::ServerProcess server(service, workSpace.root());
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, users - 1);
    for (int i = 0; i < 50; ++i) logInOnce(server.port(), BenchWorkSpace::userId(pick(random)));  // warm up
    int failures = 0;
    const auto start = Clock::now();
    for (int i = 0; i < logins; ++i) failures += logInOnce(server.port(), BenchWorkSpace::userId(pick(random))) ? 0 : 1;
    const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (failures) std::fprintf(stderr, "%d logins failed\n", failures);
    return elapsed / logins;
}

} // namespace

int main(int argc, char** argv) try {
    const int logins = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::string service = nalo::bench::serviceProgram(argv[0]);
    std::printf("%10s %16s\n", "users", "us per login");
    for (const int users : {100, 100000})
        std::printf("%10d %16.1f\n", users, microsecondsPerLogin(service, users, logins));
} catch (const std::exception& failure) {
    std::fprintf(stderr, "login_bench: %s\n", failure.what());
    return 1;
}
