#pragma once
#include <chrono>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace nalo::systest {

// A program run by the monitor tests: NALOMonitorServ, a copy of it, or its command-line
// client. Standard output and error go to one file.
struct ProgramRun {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;  // added to the test's own
    std::string outputFile;
};

// How a short run ended.
struct ProgramResult {
    int exitCode = -1;  // -1: killed after the bound, or never started
    std::string output;
};

// Runs the program until it ends on its own (killed after a generous bound).
ProgramResult runProgram(const ProgramRun& run);

// A program that keeps running: spawned at construction, killed at destruction when it
// still runs.
class RunningProgram {
public:
    explicit RunningProgram(ProgramRun run);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    bool running();
    // Waits until its output holds `text`; false when it does not within the limit.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits for its end (after `signal` when not 0); its exit code, -1 when it had to be
    // killed or was killed by a signal.
    int stop(int signal = SIGTERM, std::chrono::milliseconds limit = std::chrono::seconds(10));
    std::string output() const;

private:
    ProgramRun run_;
    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
};

// Lines of a text file (without their ends, CR LF or LF); none when it is missing.
std::vector<std::string> fileLines(const std::string& path);

} // namespace nalo::systest
