#pragma once
#include <string>
#include <vector>

namespace nalo::systest {

// How a short command-line run of NalotalkService ended, with its two outputs apart.
struct CommandResult {
    int exitCode = -1;  // -1: killed, or never started
    std::string out;
    std::string err;
};

// Runs NalotalkService with `arguments` until it ends on its own (killed after a generous
// bound, which shows as exit code -1). `path`, when not empty, is its PATH. The outputs go
// through files in `scratchFolder`.
CommandResult runService(const std::vector<std::string>& arguments, const std::string& scratchFolder,
                         const std::string& path = "");

} // namespace nalo::systest
