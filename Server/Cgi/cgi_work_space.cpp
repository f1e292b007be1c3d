/*
 * Works out the folders a web program uses and appends its event-log lines. webFolders takes the
 * program folder from programPath, then finds the work space from NALO_WORKSPACE or by climbing
 * levelsUp folders from the program folder, and derives Profile/ and Log/ from it. writeEventLine
 * reads the EventLog switch from the settings file in the profile folder and appends one
 * CRLF-ended line to the log path built for the current time.
 */
#include "Cgi/cgi_work_space.h"

#include "Platform/clock.h"
#include "Platform/files.h"
#include "Platform/ini.h"
#include "Store/event_log_line.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace nalo::cgi {
namespace {

constexpr const char* kServerSettings = "SeverInfo.ini";

std::string withSlash(std::string folder) {
    // An empty folder gets a slash too, so "" becomes "/"; a folder already ending in '/' is left
    // as it is.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// The running program's path: argument 0 when it names a path, made absolute but with
// links kept (the web server runs a link in the web tree, and the templates lie beside
// the link); otherwise the executable the system reports.
std::filesystem::path programPath(const char* argument0) {
    // A null argument 0 reads as empty, which holds no '/' and falls through to /proc/self/exe.
    const std::string_view given = argument0 ? argument0 : "";
    std::error_code error;
    if (given.find('/') != std::string_view::npos) {
        const std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(given), error);
        if (!error) return path.lexically_normal();
    }
    // The current folder is joined with "program" so that parent_path in webFolders gives back the
    // current folder itself.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) / "program" : self;
}

} // namespace

WebFolders webFolders(const char* argument0, int levelsUp) {
    WebFolders folders;
    const std::filesystem::path program = programPath(argument0).parent_path();
    folders.program = withSlash(program.string());

    std::filesystem::path workSpace;
    const char* configured = std::getenv("NALO_WORKSPACE");
    // An empty variable counts as unset; when making it absolute fails, the value is used as
    // given.
    if (configured != nullptr && *configured != '\0') {
        std::error_code error;
        workSpace = std::filesystem::absolute(configured, error);
        if (error) workSpace = configured;
    } else {
        workSpace = program;
        // For example /srv/ws/Web/admin/party with levelsUp 3 becomes
        // /srv/ws/Web/admin/party/../../.., which lexically_normal turns into /srv/ws/.
        for (int level = 0; level < levelsUp; ++level) workSpace /= "..";
    }
    const std::string root = withSlash(workSpace.lexically_normal().string());
    folders.profile = root + "Profile/";
    folders.log = root + "Log/";
    return folders;
}

void writeEventLine(const WebFolders& folders, int code, std::string_view message) {
    const std::string settings = platform::files::resolveCaseless(folders.profile, kServerSettings);
    if (platform::ini::readInt(settings, "LogFile", "EventLog", 1) == 0) return;
    // One timestamp serves both the monthly file name and the line, so a line at a month's turn
    // lands in the file of its own date.
    const std::time_t now = platform::clock::now();
    platform::files::appendLines(store::eventLogPath(folders.log, now),
                                 store::eventLogLine(now, static_cast<unsigned>(code), message) + "\r\n");
}

} // namespace nalo::cgi
