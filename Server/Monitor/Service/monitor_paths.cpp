/*
 * Resolves the monitor's work-space folders the way the kernel does, from the ini-file and
 * work-space options made absolute. It derives the control socket's path from the base folder.
 */
#include "Monitor/Service/monitor_paths.h"

#include <filesystem>

namespace nalo::monitor {
namespace {

// Empty stays empty, so an unset option stays unset instead of becoming the current folder;
// "ws/../ws2" run from /srv gives /srv/ws2.
std::string absolute(const std::string& path) {
    return path.empty() ? path : std::filesystem::absolute(path).lexically_normal().string();
}

} // namespace

std::optional<kernel::Folders> monitorFolders(const service::ServiceOptions& options, std::string& error) {
    kernel::Folders folders;
    if (kernel::resolveFolders(kernel::kernelLibraryFolder(), {absolute(options.iniFile), absolute(options.workSpace)},
                               folders))
        return folders;
    error = "the folder configuration names no work space";
    return std::nullopt;
}

std::string controlSocketPath(const kernel::Folders& folders) { return folders.base + "run/NALOMonitorServ.sock"; }

} // namespace nalo::monitor
