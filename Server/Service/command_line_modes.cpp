/*
 * Runs the command-line modes that finish at once and returns their exit code, or nullopt so the
 * caller runs the service. Installing the systemd unit finds the work space, from the option or
 * from the kernel's folder resolution, and gives the unit an ExecStart of this program with
 * absolute --workspace and --ini paths. The chat server's host description supplies the usage
 * text, the register answer and the control client.
 */
#include "Service/command_line_modes.h"

#include "Kernel/core/folders.h"
#include "Service/automation_client.h"
#include "Service/systemd_unit.h"

#include <cstdio>
#include <filesystem>

namespace nalo::service {
namespace {

std::string absolute(const std::string& path) {
    // An empty path stays empty, so "not given" stays distinguishable from the current folder.
    return path.empty() ? path : std::filesystem::absolute(path).lexically_normal().string();
}

// ExecStart of the unit: this program on the work space it would serve now.
int installUnit(const ServiceOptions& options, const ServiceHost& host) {
    std::string workSpace = absolute(options.workSpace);
    kernel::Folders folders;
    // Without --workspace, the base folder the kernel would resolve from the given ini file is
    // used.
    if (workSpace.empty() &&
        kernel::resolveFolders(kernel::kernelLibraryFolder(), {absolute(options.iniFile), ""}, folders)) {
        workSpace = absolute(folders.base);
        while (workSpace.size() > 1 && workSpace.back() == '/') workSpace.pop_back();
    }
    std::vector<std::string> command = {programPath(), "--workspace", workSpace};
    // --ini is added only when one was given, as an absolute path.
    if (!options.iniFile.empty()) command.insert(command.end(), {"--ini", absolute(options.iniFile)});
    return installService({command, options.unitFolder, host.unit});
}

} // namespace

const ServiceHost& chatServerHost() {
    // Built once on first use. The unit name is left empty here.
    static const ServiceHost host{
        .unit = {},
        .usage = kUsage,
        .registerAnswer = "Nothing needs registering on this system: clients reach the server over TCP and the "
                          "automation API over HTTP. Use -Service to install it as a systemd service.",
        .automationCalls = true,
        .sendControl = sendControl,
    };
    return host;
}

std::optional<int> runCommandLineMode(const ServiceOptions& options, const ServiceHost& host) {
    switch (options.mode) {
    // nullopt tells the caller to go on and run the service itself.
    case Mode::run: return std::nullopt;
    case Mode::help: std::fputs(host.usage, stdout); return 0;
    case Mode::installService: return installUnit(options, host);
    case Mode::removeService: return removeService(options.unitFolder, host.unit);
    case Mode::registerServer: std::puts(host.registerAnswer); return 0;
    case Mode::call: return callMethod(options);
    case Mode::control: return host.sendControl(options);
    }
    // Only a Mode value outside the listed cases reaches this, and exits with 2.
    return 2;
}

} // namespace nalo::service
