/*
 * Starts the service binary named by NALO_SERVICE_PATH as a child process and waits for it to end,
 * then returns its exit code and both outputs. The child gets the caller's arguments, reads stdin
 * from /dev/null, and writes stdout and stderr to two files in the scratch folder, which are read
 * back afterwards. Its environment is a copy of this process's environ, with PATH replaced only
 * when a path is given.
 */
#include "command_run.h"

#include "wait.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace nalo::systest {
namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> environmentWithPath(const std::string& path) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // With an empty path every variable is kept; otherwise each "PATH=" entry is dropped so
        // the one appended below is the only PATH.
        if (path.empty() || std::string_view(*variable).substr(0, 5) != "PATH=") environment.emplace_back(*variable);
    }
    if (!path.empty()) environment.push_back("PATH=" + path);
    return environment;
}

// Pointers into each string's buffer, ended by the null entry that argv and envp need; they stay
// valid only while `texts` is left unchanged.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

CommandResult runService(const std::vector<std::string>& arguments, const std::string& scratchFolder,
                         const std::string& path) {
    std::vector<std::string> args = {NALO_SERVICE_PATH};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = environmentWithPath(path);
    const std::string outPath = scratchFolder + "/command-out.txt";
    const std::string errPath = scratchFolder + "/command-err.txt";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // The two pointer vectors are temporaries that live until the end of this full expression,
    // which covers the spawn call.
    const int error = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, pointers(args).data(),
                                  pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn gives a default result: exit code -1 and empty outputs.
    if (error != 0) return {};

    CommandResult result;
    int status = 0;
    // Polls every 5 ms for up to 30 seconds; waitpid with WNOHANG returns 0 while the child still
    // runs.
    const bool ended = waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(30),
                                 std::chrono::milliseconds(5));
    // After the kill the child is reaped and exitCode stays -1; a child ended by a signal also
    // keeps -1.
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = readAll(outPath);
    result.err = readAll(errPath);
    return result;
}

} // namespace nalo::systest
