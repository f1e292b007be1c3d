/*
 * Runs lighttpd as a child process for the system tests. start fills the placeholders of a
 * configuration template with a free loopback port, paths in the work space and the chat
 * endpoint's address, writes the result into the work space, then forks and execs lighttpd with
 * its output sent to a file. It then tries to connect to the port until a connection succeeds. The
 * destructor sends SIGTERM to the child and waits for it, so the server stops when the object is
 * destroyed.
 */
#include "web_server.h"

#include "ports.h"
#include "wait.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nalo::systest {
namespace {

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    // The search resumes after the inserted value, so a value that itself contains the placeholder
    // is not replaced again.
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    // The sbin folders are searched after the folders of PATH, so a program kept there is found
    // even when PATH leaves them out.
    std::stringstream folders(std::string(path ? path : "") + ":/usr/sbin:/sbin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        // Empty entries are skipped, such as the leading one when PATH is unset.
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

bool WebServer::available() { return !findProgram("lighttpd").empty(); }

WebServer::~WebServer() {
    // Only a child that was forked is signalled; waitpid then blocks until it has exited.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

std::string WebServer::start(int chatPort) {
    std::ifstream in(NALO_LIGHTTPD_CONFIG);
    std::stringstream template_;
    template_ << in.rdbuf();
    std::string config = template_.str();
    if (config.empty()) return "cannot read " NALO_LIGHTTPD_CONFIG;
    port_ = freeLoopbackPort();
    replaceAll(config, "@PORT@", std::to_string(port_));
    replaceAll(config, "@DOCUMENT_ROOT@", workSpace_.path("Web"));
    replaceAll(config, "@ERROR_LOG@", workSpace_.path("lighttpd-error.log"));
    replaceAll(config, "@WORK_SPACE@", workSpace_.root());
    replaceAll(config, "@CHAT_ADDRESS@", "127.0.0.1");
    replaceAll(config, "@CHAT_PORT@", std::to_string(chatPort));
    const std::string configPath = workSpace_.path("lighttpd.conf");
    std::ofstream(configPath) << config;

    const std::string program = findProgram("lighttpd");
    const std::string output = workSpace_.path("lighttpd-output.txt");
    pid_ = ::fork();
    if (pid_ < 0) return "fork failed";
    if (pid_ == 0) {
        // In the child, stdout and stderr go to the output file, and -D keeps lighttpd in the
        // foreground, so pid_ is the server process itself.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::execl(program.c_str(), program.c_str(), "-D", "-f", configPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Gives up after 20 seconds and names the port and the output file in the returned error.
    if (!waitUntil([&] { return accepts(port_); }, std::chrono::seconds(20)))
        return "lighttpd does not accept connections on port " + std::to_string(port_) + "; see " + output;
    return {};
}

std::string WebServer::address(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

} // namespace nalo::systest
