/*
 * Writes and removes the systemd unit of a service host. installService checks the command words
 * and writes the unit text, which unitText builds by quoting each word through unitWord. For the
 * system folder it then reloads systemd and enables the unit, running systemctl as a child
 * process. removeService stops and disables the unit before deleting the file, and reloads
 * afterwards. With a unit folder given, neither function runs systemctl; only the file is written
 * or removed.
 */
#include "Service/systemd_unit.h"

#include "Platform/files.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// The process environment, handed unchanged to the systemctl child.
extern char** environ;

namespace nalo::service {
namespace {

bool needsQuotes(std::string_view word) {
    // Empty words and words holding blanks, quotes, backslashes or semicolons are quoted. This
    // keeps "" as an empty argument and "my dir" as one argument.
    return word.empty() || word.find_first_of(" \t\"'\\;") != std::string_view::npos;
}

std::string unitPath(const std::string& folder, const UnitIdentity& identity) {
    std::string path = folder.empty() ? std::string(kSystemUnitFolder) : folder;
    // The slash is added only when missing, so "/tmp/units" and "/tmp/units/" give the same path.
    if (path.back() != '/') path += '/';
    return path + std::string(identity.unitName);
}

bool systemctlExists() {
    const char* path = std::getenv("PATH");
    // Without PATH the search falls back to /usr/bin and /bin.
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string folder(folders.substr(0, colon));
        // Empty entries, as in "a::b", are skipped rather than read as the current folder.
        if (!folder.empty() && ::access((folder + "/systemctl").c_str(), X_OK) == 0) return true;
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    }
    return false;
}

// Runs `systemctl <arguments>` and waits for it; true when it exits with 0.
bool systemctl(const UnitIdentity& identity, std::vector<std::string> arguments) {
    // arguments is a local copy, so the inserted program name and the char pointers into it stay
    // alive through the spawn. argv must end with a null pointer.
    arguments.insert(arguments.begin(), "systemctl");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (const int error = ::posix_spawnp(&child, "systemctl", nullptr, nullptr, argv.data(), environ); error != 0) {
        std::fprintf(stderr, "%s: cannot run systemctl: %s\n", std::string(identity.program).c_str(),
                     std::strerror(error));
        return false;
    }
    int status = 0;
    // The wait is retried when a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // A child killed by a signal has not exited, so it counts as a failure like a non-zero code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int noSystemd(const UnitIdentity& identity) {
    std::fprintf(stderr,
                 "%s: there is no systemd on this system (no systemctl found); "
                 "write the unit with --unit-dir DIR and install it with the system's own service manager\n",
                 std::string(identity.program).c_str());
    return 1;
}

} // namespace

std::string unitWord(std::string_view word) {
    std::string escaped;
    for (const char c : word) {
        // '%' and '$' are doubled so systemd takes them literally, e.g. "100%" becomes "100%%".
        // Backslashes and double quotes get a leading backslash.
        if (c == '%') escaped += "%%";        // specifiers
        else if (c == '$') escaped += "$$";   // environment variables
        else if (c == '\\' || c == '"') escaped += {'\\', c};
        else escaped += c;
    }
    // The quoting test looks at the word before escaping, so "my dir" comes out as "\"my dir\"".
    return needsQuotes(word) ? '"' + escaped + '"' : escaped;
}

std::string unitText(const std::vector<std::string>& command, const UnitIdentity& identity) {
    std::string execStart;
    for (const std::string& word : command) execStart += (execStart.empty() ? "" : " ") + unitWord(word);
    return "[Unit]\n"
           "Description=" + std::string(identity.description) + "\n"
           "After=network.target\n"
           "\n"
           "[Service]\n"
           "Type=simple\n"
           "ExecStart=" + execStart + "\n"
           "Restart=on-failure\n"
           "KillSignal=SIGTERM\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

std::string programPath() {
    std::error_code error;
    // /proc/self/exe names the running binary; an empty string tells the caller it could not be
    // read.
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

int installService(const UnitRequest& request) {
    const UnitIdentity& identity = request.identity;
    const std::string program(identity.program);
    const std::string unitName(identity.unitName);
    for (const std::string& word : request.command) {
        // A line break would end the ExecStart line and begin another setting, so such a word
        // stops the install before anything is written.
        if (word.find_first_of("\n\r") != std::string::npos) {
            std::fprintf(stderr, "%s: a path with a line break cannot go into a unit: '%s'\n", program.c_str(),
                         word.c_str());
            return 1;
        }
    }
    const bool system = request.unitFolder.empty();
    // Only the system folder needs systemd; with a unit folder the file is written without it.
    if (system && !systemctlExists()) return noSystemd(identity);
    const std::string path = unitPath(request.unitFolder, identity);
    if (!platform::files::rewriteWhole(path, unitText(request.command, identity))) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program.c_str(), path.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("Wrote %s\n", path.c_str());
    if (!system) return 0;
    // The reload comes first so systemd reads the new file before enable. The short circuit skips
    // enable when the reload fails.
    if (!systemctl(identity, {"daemon-reload"}) || !systemctl(identity, {"enable", unitName})) {
        std::fprintf(stderr, "%s: systemctl could not enable %s\n", program.c_str(), unitName.c_str());
        return 1;
    }
    std::printf("Enabled %s; start it with: systemctl start %s\n", unitName.c_str(), unitName.c_str());
    return 0;
}

int removeService(const std::string& unitFolder, const UnitIdentity& identity) {
    const std::string program(identity.program);
    const std::string unitName(identity.unitName);
    const bool system = unitFolder.empty();
    if (system && !systemctlExists()) return noSystemd(identity);
    const std::string path = unitPath(unitFolder, identity);
    std::error_code error;
    // A unit that is not there is no error: exit code 0 and nothing is run.
    if (!std::filesystem::exists(path, error)) {
        std::printf("%s is not installed (no %s)\n", unitName.c_str(), path.c_str());
        return 0;
    }
    int exitCode = 0;
    // A failed stop or disable is reported, but the file is still removed and the exit code stays
    // 1.
    if (system && (!systemctl(identity, {"stop", unitName}) || !systemctl(identity, {"disable", unitName}))) {
        std::fprintf(stderr, "%s: systemctl could not stop and disable %s\n", program.c_str(), unitName.c_str());
        exitCode = 1;
    }
    if (!std::filesystem::remove(path, error)) {
        std::fprintf(stderr, "%s: cannot remove %s: %s\n", program.c_str(), path.c_str(), error.message().c_str());
        return 1;
    }
    std::printf("Removed %s\n", path.c_str());
    // The reload after removal makes systemd drop the unit; its failure shows only in the exit
    // code.
    if (system && !systemctl(identity, {"daemon-reload"})) exitCode = 1;
    return exitCode;
}

} // namespace nalo::service
