/*
 * Starts the programs the system tests drive and collects how they end. Each program is started
 * with posix_spawn: standard input comes from /dev/null, standard output and error are appended to
 * one file, and the environment is the test's own with the run's variables replacing any of the
 * same name. runProgram truncates the output file, polls until the child exits, and kills it after
 * a bound. RunningProgram keeps a child's pid, reaps it only through running(), and remembers its
 * status once it has ended; its output is read back from the file at any time.
 */
#include "monitor_process.h"

#include "wait.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string_view>

extern char** environ;

namespace nalo::systest {
namespace {

// A file that cannot be opened gives an empty string, which is what lets fileLines return no lines
// for a missing file.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pointers go into the strings' own buffers, so `texts` must outlive the result and stay
// unchanged while it is used; the closing nullptr is what argv and envp need.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// An inherited entry is dropped only when it starts with an added name followed by '=': with
// NALO_MONITOR_RECORD added, "NALO_MONITOR_RECORD=/old" is dropped, but "NALO_MONITOR_RECORD_X=1"
// is kept. Added pairs go at the end, in their given order.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& added) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        bool replaced = false;
        for (const auto& [name, value] : added) replaced |= entry.substr(0, name.size() + 1) == name + "=";
        if (!replaced) environment.emplace_back(entry);
    }
    for (const auto& [name, value] : added) environment.push_back(name + "=" + value);
    return environment;
}

// argv[0] is the program path itself. posix_spawn returns an error number rather than setting
// errno, and any failure turns into a pid of -1. The temporary vectors from pointers() live until
// the end of the full expression, which covers the call.
pid_t spawn(const ProgramRun& run) {
    std::vector<std::string> args = {run.program};
    args.insert(args.end(), run.arguments.begin(), run.arguments.end());
    std::vector<std::string> environment = environmentWith(run.environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, run.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // This has to come after the open of standard output. Both descriptors then share one open
    // file, so the lines of standard output and standard error land in one file, in the order they
    // are written.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, run.program.c_str(), &actions, nullptr, pointers(args).data(),
                                  pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// A child ended by a signal counts as -1. So stop(SIGTERM) returns 0 only when the program handles
// the signal and exits on its own with status 0.
int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

} // namespace

// Truncating first makes the result hold only this run; truncate fails quietly when the file does
// not exist yet, and O_CREAT in spawn creates it. The child is polled every 5 ms for up to 30 s.
// After that it is killed and reaped with a blocking wait, and the result is -1 with whatever
// output it wrote. A spawn failure gives the default result: -1 and no output.
ProgramResult runProgram(const ProgramRun& run) {
    ::truncate(run.outputFile.c_str(), 0);
    const pid_t pid = spawn(run);
    if (pid < 0) return {};
    int status = 0;
    const bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30),
                                 std::chrono::milliseconds(5));
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return {-1, readAll(run.outputFile)};
    }
    return {exitCodeOf(status), readAll(run.outputFile)};
}

// run_ is declared before pid_, so it is initialised first, and spawn reads the moved-in run.
// Unlike runProgram, nothing truncates the output file here, so new output is added after what the
// file already holds.
RunningProgram::RunningProgram(ProgramRun run) : run_(std::move(run)), pid_(spawn(run_)) {}

RunningProgram::~RunningProgram() {
    if (running()) stop(SIGKILL);
}

// WNOHANG reaps the child at most once. After ended_ is set, waitpid is no longer called, because
// the pid no longer belongs to this child. A failed spawn (pid -1) always reads as not running.
bool RunningProgram::running() {
    if (pid_ <= 0 || ended_) return false;
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
}

bool RunningProgram::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    return waitUntil([&] { return output().find(text) != std::string::npos; }, limit);
}

// With signal 0 this only waits, for a program told to stop some other way, such as --control 1.
// If the program has not ended within `limit`, it gets SIGKILL, is waited for up to 5 s more, and
// the result is -1.
int RunningProgram::stop(int signal, std::chrono::milliseconds limit) {
    if (running() && signal != 0) ::kill(pid_, signal);
    if (!waitUntil([&] { return !running(); }, limit, std::chrono::milliseconds(10))) {
        ::kill(pid_, SIGKILL);
        waitUntil([&] { return !running(); }, std::chrono::seconds(5), std::chrono::milliseconds(10));
        return -1;
    }
    // ended_ can still be false here only when the spawn failed, because then running() returns
    // false without reaping anything.
    return ended_ ? exitCodeOf(status_) : -1;
}

std::string RunningProgram::output() const { return readAll(run_.outputFile); }

// Exactly one trailing CR is removed from each line. Empty lines are kept, and a last line without
// a line end is still returned.
std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(readAll(path));
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace nalo::systest
