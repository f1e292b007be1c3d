#pragma once
#include <string>
#include <string_view>
#include <vector>

// A host as a systemd service: its unit file (nalotalk.service for the chat server),
// written and enabled, or stopped, disabled and removed. systemctl runs as a child process
// that is waited for: these are short command-line runs, never the server.
namespace nalo::service {

inline constexpr std::string_view kUnitName = "nalotalk.service";
inline constexpr std::string_view kSystemUnitFolder = "/etc/systemd/system";

// What tells one host's unit from another's.
struct UnitIdentity {
    std::string_view program = "NalotalkService";           // starts every message
    std::string_view unitName = kUnitName;
    std::string_view description = "NALO Talk chat server";  // the unit's Description
};

// One word of an ExecStart line, quoted and escaped where systemd would read it otherwise.
std::string unitWord(std::string_view word);

// The unit's text: ExecStart runs `command` (the absolute program and its arguments).
std::string unitText(const std::vector<std::string>& command, const UnitIdentity& identity = {});

// The absolute path of the running program.
std::string programPath();

struct UnitRequest {
    std::vector<std::string> command;  // the program and its arguments for ExecStart
    std::string unitFolder;            // empty: the system's folder, with systemctl
    UnitIdentity identity;
};

// Each prints what it did or what failed; the result is the process exit code.
int installService(const UnitRequest& request);
int removeService(const std::string& unitFolder, const UnitIdentity& identity = {});

} // namespace nalo::service
