// NALOMonitorServ: runs the monitoring library libNALOMonitor.so in the foreground on this
// thread's message loop.
#include "Monitor/Service/monitor_host.h"
#include "Monitor/Service/monitor_library.h"
#include "Monitor/Service/monitor_paths.h"
#include "Monitor/Service/monitor_service.h"
#include "Service/command_line_modes.h"
#include "Service/service_options.h"
#include "Service/systemd_unit.h"

#include <cstdio>

namespace {

// The executable's folder with its trailing '/' (/opt/nalo/bin/NALOMonitorServ gives
// /opt/nalo/bin/), or an empty string when the path has no '/'.
std::string programFolder() {
    const std::string program = nalo::service::programPath();
    return program.substr(0, program.rfind('/') + 1);
}

int fail(const std::string& error) {
    std::fprintf(stderr, "NALOMonitorServ: %s\n", error.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    using namespace nalo;
    const service::ServiceHost& host = monitor::monitorHost();
    std::string error;
    // argv + 1 skips the program's own name.
    const auto options = service::parseOptions({argv + 1, argv + argc}, error, host);
    if (!options || !service::checkOptions(*options, error)) {
        std::fprintf(stderr, "NALOMonitorServ: %s\n\n%s", error.c_str(), host.usage);
        // Exit code 2 marks a usage error, kept apart from 1 for a failure at run time.
        return 2;
    }
    // A command-line mode handled here ends the process with its own code; nullopt means the
    // monitor itself should run.
    if (const auto exitCode = service::runCommandLineMode(*options, host)) return *exitCode;

    auto folders = monitor::monitorFolders(*options, error);
    if (!folders) return fail(error);
    // The library is loaded only after the command-line modes, so those modes work without it.
    const auto library = monitor::MonitorLibrary::load(programFolder(), error);
    if (!library) return fail(error);
    return monitor::MonitorService(*library, std::move(*folders)).run();
}
