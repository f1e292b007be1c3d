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

extern char** environ;

namespace nalo::service {
namespace {

bool needsQuotes(std::string_view word) {
    return word.empty() || word.find_first_of(" \t\"'\\;") != std::string_view::npos;
}

std::string unitPath(const std::string& folder) {
    std::string path = folder.empty() ? std::string(kSystemUnitFolder) : folder;
    if (path.back() != '/') path += '/';
    return path + std::string(kUnitName);
}

bool systemctlExists() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string folder(folders.substr(0, colon));
        if (!folder.empty() && ::access((folder + "/systemctl").c_str(), X_OK) == 0) return true;
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
    }
    return false;
}

// Runs `systemctl <arguments>` and waits for it; true when it exits with 0.
bool systemctl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "systemctl");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (const int error = ::posix_spawnp(&child, "systemctl", nullptr, nullptr, argv.data(), environ); error != 0) {
        std::fprintf(stderr, "NalotalkService: cannot run systemctl: %s\n", std::strerror(error));
        return false;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int noSystemd() {
    std::fputs("NalotalkService: there is no systemd on this system (no systemctl found); "
               "write the unit with --unit-dir DIR and install it with the system's own service manager\n",
               stderr);
    return 1;
}

} // namespace

std::string unitWord(std::string_view word) {
    std::string escaped;
    for (const char c : word) {
        if (c == '%') escaped += "%%";        // specifiers
        else if (c == '$') escaped += "$$";   // environment variables
        else if (c == '\\' || c == '"') escaped += {'\\', c};
        else escaped += c;
    }
    return needsQuotes(word) ? '"' + escaped + '"' : escaped;
}

std::string unitText(const std::vector<std::string>& command) {
    std::string execStart;
    for (const std::string& word : command) execStart += (execStart.empty() ? "" : " ") + unitWord(word);
    return "[Unit]\n"
           "Description=NALO Talk chat server\n"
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
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

int installService(const UnitRequest& request) {
    for (const std::string& word : request.command) {
        if (word.find_first_of("\n\r") != std::string::npos) {
            std::fprintf(stderr, "NalotalkService: a path with a line break cannot go into a unit: '%s'\n", word.c_str());
            return 1;
        }
    }
    const bool system = request.unitFolder.empty();
    if (system && !systemctlExists()) return noSystemd();
    const std::string path = unitPath(request.unitFolder);
    if (!platform::files::rewriteWhole(path, unitText(request.command))) {
        std::fprintf(stderr, "NalotalkService: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("Wrote %s\n", path.c_str());
    if (!system) return 0;
    if (!systemctl({"daemon-reload"}) || !systemctl({"enable", std::string(kUnitName)})) {
        std::fprintf(stderr, "NalotalkService: systemctl could not enable %s\n", std::string(kUnitName).c_str());
        return 1;
    }
    std::printf("Enabled %s; start it with: systemctl start %s\n", std::string(kUnitName).c_str(),
                std::string(kUnitName).c_str());
    return 0;
}

int removeService(const std::string& unitFolder) {
    const bool system = unitFolder.empty();
    if (system && !systemctlExists()) return noSystemd();
    const std::string path = unitPath(unitFolder);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        std::printf("%s is not installed (no %s)\n", std::string(kUnitName).c_str(), path.c_str());
        return 0;
    }
    int exitCode = 0;
    if (system && (!systemctl({"stop", std::string(kUnitName)}) || !systemctl({"disable", std::string(kUnitName)}))) {
        std::fprintf(stderr, "NalotalkService: systemctl could not stop and disable %s\n", std::string(kUnitName).c_str());
        exitCode = 1;
    }
    if (!std::filesystem::remove(path, error)) {
        std::fprintf(stderr, "NalotalkService: cannot remove %s: %s\n", path.c_str(), error.message().c_str());
        return 1;
    }
    std::printf("Removed %s\n", path.c_str());
    if (system && !systemctl({"daemon-reload"})) exitCode = 1;
    return exitCode;
}

} // namespace nalo::service
