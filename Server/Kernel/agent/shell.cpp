#include "Kernel/agent/dll_table.h"
#include "Kernel/agent/shell_parameters.h"
#include "Platform/files.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace nalo::kernel::agent {
namespace {

// The started program gets only the standard streams, no blocked signals and the
// default action for every signal, whatever the server has set for itself.
struct SpawnSettings {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSettings() {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        sigfillset(&signals);
        sigdelset(&signals, SIGKILL);
        sigdelset(&signals, SIGSTOP);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// Nobody waits for the program, so a detached thread collects its exit status and no
// zombie is left behind. SIGCHLD belongs to the host and is not touched.
void reapWhenDone(pid_t child) {
    try {
        std::thread([child] {
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the program still runs; its exit stays uncollected.
    }
}

} // namespace

bool shellOpen(std::string_view file, std::string_view parameters) {
    if (file.empty()) return false;
    std::vector<std::string> arguments = splitShellParameters(parameters);
    arguments.insert(arguments.begin(), platform::files::normalizeSeparators(file));
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnSettings settings;
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &settings.actions, &settings.attributes, argv.data(), environ) != 0) {
        return false;
    }
    reapWhenDone(child);
    return true;
}

} // namespace nalo::kernel::agent
