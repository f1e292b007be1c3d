// The latency of users who need no locked file while another process holds one: ten
// clients make round trips (`rc 0`) for a few seconds, first with nothing held, then while
// this program holds one user's property file and another client keeps leaving that user
// recorded messages (each waits for the file, 3 s, then fails). Prints one line of figures
// per phase: the round trips of the ten unaffected clients.
// Usage: lock_held_bench [seconds per phase]   (default 5)

#include "bench_work_space.h"
#include "latency_histogram.h"
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using nalo::bench::BenchWorkSpace;
using nalo::bench::LatencyHistogram;
using Clock = std::chrono::steady_clock;

constexpr int kUnaffectedClients = 10;
constexpr int kHeldUser = 0;
constexpr int kWaitingUser = kUnaffectedClients + 1;

// A blocking client that reads up to an expected ending.
class Client {
public:
    Client(int port, const std::string& id) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<unsigned short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || !readUntil("\r\n"))
            throw std::runtime_error("cannot connect");
        if (!exchange("user " + id + "\npass " + id + "\n", "+OK\r\n")) throw std::runtime_error("cannot log in");
    }
    ~Client() { ::close(fd_); }

    bool exchange(const std::string& lines, const std::string& ending) {
        return ::write(fd_, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size()) && readUntil(ending);
    }

private:
    bool readUntil(const std::string& ending) {
        char buffer[4096];
        while (received_.find(ending) == std::string::npos) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0) return false;
            received_.append(buffer, static_cast<std::size_t>(length));
        }
        received_.erase(0, received_.find(ending) + ending.size());
        return true;
    }

    int fd_;
    std::string received_;
};

LatencyHistogram measureRoundTrips(int port, std::chrono::seconds duration) {
    LatencyHistogram all;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int i = 1; i <= kUnaffectedClients; ++i) {
        threads.emplace_back([&, i] {
            Client client(port, BenchWorkSpace::userId(i));
            LatencyHistogram own;
            const auto end = Clock::now() + duration;
            while (Clock::now() < end) {
                const auto start = Clock::now();
                if (!client.exchange("rc 0\n", "+OK\r\n")) break;
                own.add(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
            }
            std::lock_guard lock(mutex);
            all.merge(own);
        });
    }
    for (std::thread& thread : threads) thread.join();
    return all;
}

// One line in the results' format: "lock_held held=no|yes clients=10 count=... p50_us=...".
void printRow(const char* held, const LatencyHistogram& latencies) {
    std::printf("lock_held held=%s clients=%d count=%llu p50_us=%.1f p99_us=%.1f max_us=%.1f\n", held, kUnaffectedClients,
                static_cast<unsigned long long>(latencies.count()), static_cast<double>(latencies.percentile(0.5)) / 1e3,
                static_cast<double>(latencies.percentile(0.99)) / 1e3, static_cast<double>(latencies.max()) / 1e3);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) try {
    const std::chrono::seconds phase(argc > 1 ? std::max(1, std::atoi(argv[1])) : 5);
    const BenchWorkSpace workSpace({.users = kWaitingUser + 1});
    nalo::bench::ServerProcess server(nalo::bench::serviceProgram(argv[0]), workSpace.root());

    printRow("no", measureRoundTrips(server.port(), phase));

    const std::string held = (workSpace.root() / "Profile/User" / BenchWorkSpace::userId(kHeldUser) / "Property.ini").string();
    const int fd = ::open(held.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) throw std::runtime_error("cannot hold " + held);
    std::atomic<bool> holding{true};
    std::atomic<int> refused{0};
    std::thread waiting([&] {
        Client client(server.port(), BenchWorkSpace::userId(kWaitingUser));
        const std::string line = "setrec " + BenchWorkSpace::userId(kHeldUser) + ",0,hello\n";
        while (holding && client.exchange(line, "\r\n")) ++refused;
    });
    printRow("yes", measureRoundTrips(server.port(), phase));
    holding = false;
    ::close(fd);
    waiting.join();
    if (refused == 0) std::fprintf(stderr, "lock_held_bench: the waiting client was never answered\n");
    return refused > 0 ? 0 : 1;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "lock_held_bench: %s\n", failure.what());
    return 1;
}
