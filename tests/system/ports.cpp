/*
 * Finds the TCP ports a process listens on by reading Linux /proc. The socket inodes named by the
 * process's descriptor links are matched against the listening rows of the kernel's tcp and tcp6
 * tables, and the hexadecimal local ports found are parsed and sorted. freeLoopbackPort binds a
 * socket to port zero on loopback, reads back the port the system chose and closes the socket
 * again.
 */
#include "ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace nalo::systest {
namespace {

// The inodes of the process's sockets, from the links in /proc/PID/fd ("socket:[N]").
std::set<std::string> socketInodes(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // substr(8, size - 9) drops the eight characters of "socket:[" and the closing bracket, so
        // "socket:[4711]" of size 13 gives "4711". A link that cannot be read is skipped. A
        // process directory that cannot be opened gives an empty set.
        if (!error && target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
    }
    return inodes;
}

} // namespace

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // Binding with port zero lets the system pick. If bind or getsockname fails, the result stays
    // 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Lines of /proc/PID/net/tcp and tcp6: "sl local_address rem_address st ... inode ...",
// the local port in hexadecimal after the colon, state 0A listening, the inode tenth.
std::vector<int> listeningPorts(pid_t pid) {
    const std::set<std::string> inodes = socketInodes(pid);
    std::vector<int> ports;
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
        std::ifstream in("/proc/" + std::to_string(pid) + table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeouts, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeouts >> inode;
            if (state == "0A" && inodes.contains(inode))
                ports.push_back(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
        }
    }
    // Sorting merges the two tables into one ascending list.
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace nalo::systest
