// Logins over loopback against the real server, with 100 and with 100,000 registered
// users: each round connects, reads the greeting, gives `user` and `pass`, waits for
// the "+OK" of the login and quits. Prints microseconds per login.
// Usage: login_bench [logins]   (default 2000; run from the build folder's bin/ or give
// NALO_SERVICE=path/to/NalotalkService)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kHeader = ";;;;;;;;;;;;;;;;;;;;\r\n";

std::string userId(int i) {
    char id[32];
    std::snprintf(id, sizeof id, "user%06d", i);
    return id;
}

// A work space with `users` registered users, each with the lists a registration creates.
fs::path makeWorkSpace(int users) {
    const fs::path root = fs::temp_directory_path() / ("nalo-login-bench-" + std::to_string(::getpid()));
    fs::create_directories(root / "Profile" / "User");
    std::ofstream(root / "Profile" / "SeverInfo.ini", std::ios::binary)
        << "[SeverInfo]\r\nAdminServerName=127.0.0.1\r\nAdminPortNumber=0\r\nCodeset=4\r\n";
    std::string list = kHeader;
    for (int i = 0; i < users; ++i) {
        list += userId(i) + ",pw,0\r\n";
        const fs::path folder = root / "Profile" / "User" / userId(i);
        fs::create_directory(folder);
        std::ofstream(folder / "Member.ini", std::ios::binary) << kHeader;
        std::ofstream(folder / "184.ini", std::ios::binary) << kHeader;
    }
    std::ofstream(root / "Profile" / "User" / "UserInfo.ini", std::ios::binary) << list;
    return root;
}

int waitForPort(const fs::path& root) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::ifstream settings(root / "Profile" / "SeverInfo.ini");
        for (std::string line; std::getline(settings, line);)
            if (line.rfind("Port=", 0) == 0 && std::atoi(line.c_str() + 5) > 0) return std::atoi(line.c_str() + 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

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
    const std::string login = "user " + id + "\npass pw\n";
    ok = ok && ::write(fd, login.data(), login.size()) == static_cast<ssize_t>(login.size()) && readUntil(fd, "+OK\r\n");
    ok = ok && ::write(fd, "quit\n", 5) == 5 && readUntil(fd, "Server.\r\n");
    ::close(fd);
    return ok;
}

double microsecondsPerLogin(const std::string& service, int users, int logins) {
    const fs::path root = makeWorkSpace(users);
    const std::string workSpace = root.string();
    const char* arguments[] = {service.c_str(), "--workspace", workSpace.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, service.c_str(), &actions, nullptr, const_cast<char**>(arguments), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", service.c_str());
        std::exit(1);
    }
    const int port = waitForPort(root);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, users - 1);
    for (int i = 0; i < 50; ++i) logInOnce(port, userId(pick(random)));  // warm up
    int failures = 0;
    const auto start = Clock::now();
    for (int i = 0; i < logins; ++i) failures += logInOnce(port, userId(pick(random))) ? 0 : 1;
    const double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    fs::remove_all(root);
    if (failures) std::fprintf(stderr, "%d logins failed\n", failures);
    return elapsed / logins;
}

} // namespace

int main(int argc, char** argv) {
    const int logins = argc > 1 ? std::atoi(argv[1]) : 2000;
    const char* given = std::getenv("NALO_SERVICE");
    const std::string service = given ? given : (fs::path(argv[0]).parent_path() / "NalotalkService").string();
    std::printf("%10s %16s\n", "users", "us per login");
    for (const int users : {100, 100000})
        std::printf("%10d %16.1f\n", users, microsecondsPerLogin(service, users, logins));
}
