#include "Service/service_options.h"

#include <filesystem>
#include <unistd.h>

namespace nalo::service {

const char* const kUsage =
    "Usage: NalotalkService [--workspace DIR] [--ini FILE]\n"
    "Runs the NALO Talk chat server in the foreground until SIGTERM or SIGINT.\n"
    "\n"
    "  --workspace DIR  the work space (Profile/, Log/, Plugin/); overrides BaseFolder of vesk.Ini\n"
    "  --ini FILE       the folder configuration to read instead of vesk.Ini beside the kernel library\n"
    "  --help           this text\n"
    "\n"
    "Signals: SIGTERM, SIGINT stop the server; SIGUSR1 pauses it (sessions closed, new\n"
    "connections told the service is stopped); SIGUSR2 continues it.\n";

std::optional<ServiceOptions> parseOptions(const std::vector<std::string>& arguments, std::string& error) {
    ServiceOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--workspace" || argument == "--ini") {
            if (i + 1 >= arguments.size()) {
                error = argument + " needs a value";
                return std::nullopt;
            }
            (argument == "--workspace" ? options.workSpace : options.iniFile) = arguments[++i];
        } else {
            error = "unknown option '" + argument + "'";
            return std::nullopt;
        }
    }
    return options;
}

bool checkOptions(const ServiceOptions& options, std::string& error) {
    std::error_code ignored;
    if (!options.workSpace.empty()) {
        if (!std::filesystem::is_directory(options.workSpace, ignored)) {
            error = "the work space '" + options.workSpace + "' is not a folder";
            return false;
        }
        if (access(options.workSpace.c_str(), R_OK | W_OK | X_OK) != 0) {
            error = "the work space '" + options.workSpace + "' is not readable and writable";
            return false;
        }
    }
    if (!options.iniFile.empty() && access(options.iniFile.c_str(), R_OK) != 0) {
        error = "cannot read the folder configuration '" + options.iniFile + "'";
        return false;
    }
    return true;
}

} // namespace nalo::service
