/*
 * Runs the server as a child process with its standard streams on /dev/null and learns its port
 * from the work space's settings file. The constructor spawns it, then polls the [Monitor] section
 * every 20 ms until a nonzero Port appears, giving up if the child exits or the start limit
 * passes. stop and the destructor end it with SIGTERM, then SIGKILL after the limit, and reap it;
 * pid_ becomes -1 once reaped, so later stops return at once.
 */
#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace nalo::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// [Monitor] Port of the settings file, 0 while it is not there.
int shownPort(const fs::path& workSpace) {
    std::ifstream settings(workSpace / "Profile" / "SeverInfo.ini");
    bool inMonitor = false;
    for (std::string line; std::getline(settings, line);) {
        // Drops the CR of CRLF line ends so section names and keys compare exactly.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) inMonitor = line == "[Monitor]";
        else if (inMonitor && line.starts_with("Port=")) return std::atoi(line.c_str() + 5);
    }
    return 0;
}

// Takes the arguments by value; argv points into these strings, which live until the spawn
// returns.
pid_t spawnQuietly(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Applied after the open of standard output, so standard error also goes to /dev/null.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
    return pid;
}

} // namespace

ServerProcess::ServerProcess(const std::string& program, const fs::path& workSpace,
                             const std::vector<std::string>& wrapper, std::chrono::milliseconds startLimit) {
    std::vector<std::string> arguments = wrapper;
    arguments.insert(arguments.end(), {program, "--workspace", workSpace.string()});
    pid_ = spawnQuietly(arguments);
    const auto deadline = Clock::now() + startLimit;
    while ((port_ = shownPort(workSpace)) == 0) {
        // A zero limit checks once without sleeping; if the child already ended, pid_ is -1 and
        // nothing is left to stop.
        if (waitExit(std::chrono::milliseconds(0))) throw std::runtime_error(program + " ended at start");
        if (Clock::now() > deadline) {
            // A constructor that throws gets no destructor call, so the child is stopped here.
            stop();
            throw std::runtime_error(program + " did not show its port in time");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ServerProcess::~ServerProcess() { stop(); }

bool ServerProcess::waitExit(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    do {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        if (limit.count() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < deadline);
    return false;
}

bool ServerProcess::stop(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return true;
    ::kill(pid_, SIGTERM);
    if (waitExit(limit)) return true;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return false;
}

std::string serviceProgram(const char* argv0) {
    if (const char* given = std::getenv("NALO_SERVICE")) return given;
    return (fs::path(argv0).parent_path() / "NalotalkService").string();
}

} // namespace nalo::bench
