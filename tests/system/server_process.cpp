/*
 * Runs the server executable as a child process and follows its life through non-blocking waits.
 * launch spawns it with stdout and stderr appended to one file in the work space. start then waits
 * until the server writes a positive "Monitor" "Port" setting or exits. exit_ is set to
 * StillRunning by each launch and afterwards changed only by poll, so running, waitExit, signal
 * and stop all see the state through poll. A process still running when the object is destroyed is
 * killed and waited for.
 */
#include "server_process.h"

#include "wait.h"
#include "work_space.h"

#include <Platform/ini.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

// Passed to posix_spawn so the child inherits the test's environment.
extern char** environ;

namespace nalo::systest {

namespace {
constexpr std::string_view kOutputFile = "server-output.txt";
} // namespace

std::string ExitStatus::describe() const {
    switch (kind) {
    case Kind::Exited: return "exited with code " + std::to_string(value);
    case Kind::Signalled: return "killed by signal " + std::to_string(value) + " (" + strsignal(value) + ")";
    case Kind::StillRunning: return "still running";
    case Kind::NotStarted: return "not started";
    }
    return "?";
}

ServerProcess::ServerProcess(WorkSpace& workSpace) : workSpace_(workSpace) {}

ServerProcess::~ServerProcess() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        waitExit(std::chrono::seconds(5));
    }
}

std::string ServerProcess::start(std::chrono::milliseconds limit) {
    return start({"--workspace", workSpace_.root()}, limit);
}

std::string ServerProcess::start(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    // A port left from an earlier run in this work space must not be taken for ours.
    workSpace_.setSetting("Monitor", "Port", "");
    if (std::string failure = launch(arguments); !failure.empty()) return failure;
    const bool settled = waitUntil(
        [&] {
            // The setting is read again on every check, since the server writes it after starting.
            port_ = nalo::platform::ini::parseLeadingInt(workSpace_.setting("Monitor", "Port").value_or(""));
            return port_ > 0 || !running();
        },
        limit);
    // A process that exits before writing a port leaves port_ at zero or below; settled then tells
    // an exit apart from a timeout in the message.
    if (port_ > 0) return "";
    return "the server did not show its port within " + std::to_string(limit.count()) + " ms (" +
           (settled ? exit_.describe() : std::string("still running")) + "); its output:\n" + output();
}

ExitStatus ServerProcess::runToExit(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    if (std::string failure = launch(arguments); !failure.empty()) return {ExitStatus::Kind::NotStarted, 0};
    // stop with 0 sends no signal but still kills the process with SIGKILL once `limit` has
    // passed.
    return stop(0, limit);  // no signal: only the wait
}

std::string ServerProcess::launch(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = {NALO_SERVICE_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must live until posix_spawn returns.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const std::string outputPath = workSpace_.path(kOutputFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The dup2 comes after the open, so stderr shares the same output file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        return std::string("cannot start ") + NALO_SERVICE_PATH + ": " + std::strerror(error);
    }
    exit_ = {ExitStatus::Kind::StillRunning, 0};
    endRequested_ = false;
    return "";
}

ExitStatus ServerProcess::poll() {
    if (exit_.kind != ExitStatus::Kind::StillRunning) return exit_;
    int status = 0;
    // WNOHANG returns at once; the status is read only when this child has ended. After that, the
    // check above returns the stored status, so an ended child is not waited for again.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        if (WIFEXITED(status)) exit_ = {ExitStatus::Kind::Exited, WEXITSTATUS(status)};
        else if (WIFSIGNALED(status)) exit_ = {ExitStatus::Kind::Signalled, WTERMSIG(status)};
    }
    return exit_;
}

bool ServerProcess::running() { return poll().kind == ExitStatus::Kind::StillRunning; }

ExitStatus ServerProcess::waitExit(std::chrono::milliseconds limit) {
    waitUntil([&] { return !running(); }, limit, std::chrono::milliseconds(10));
    return exit_;
}

void ServerProcess::signal(int number) {
    if (running()) ::kill(pid_, number);
}

void ServerProcess::pause() { signal(SIGUSR1); }

void ServerProcess::resume() { signal(SIGUSR2); }

ExitStatus ServerProcess::stop(int number, std::chrono::milliseconds limit) {
    endRequested_ = true;
    if (!running()) return exit_;
    if (number != 0) ::kill(pid_, number);
    const ExitStatus status = waitExit(limit);
    // status is taken before the SIGKILL, so when the limit passes the caller still gets
    // StillRunning.
    if (status.kind == ExitStatus::Kind::StillRunning) {
        ::kill(pid_, SIGKILL);
        waitExit(std::chrono::seconds(5));
    }
    return status;
}

std::string ServerProcess::output() const {
    // A missing output file gives an empty string.
    return workSpace_.readFile(kOutputFile).value_or("");
}

} // namespace nalo::systest
