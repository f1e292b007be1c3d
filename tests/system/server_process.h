#pragma once
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <sys/types.h>

namespace nalo::systest {

class WorkSpace;

// How a server process ended.
struct ExitStatus {
    enum class Kind { Exited, Signalled, StillRunning, NotStarted };
    Kind kind = Kind::NotStarted;
    int value = 0;  // exit code or signal number
    bool clean() const { return kind == Kind::Exited && value == 0; }
    std::string describe() const;
};

// The real NalotalkService on a work space. Its standard output and error go to
// server-output.txt in the work space. A process still running at destruction is killed.
class ServerProcess {
public:
    explicit ServerProcess(WorkSpace& workSpace);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Spawns `NalotalkService --workspace <root>` and waits until [Monitor] Port of the
    // work space's settings shows the port it listens on. The settings must ask for port 0
    // (an ephemeral port). Returns an empty text on success, else what went wrong.
    std::string start(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The same with the command line arguments given (the program name is added).
    std::string start(const std::vector<std::string>& arguments,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Runs the program with `arguments` and waits for it to end on its own.
    ExitStatus runToExit(const std::vector<std::string>& arguments,
                         std::chrono::milliseconds limit = std::chrono::seconds(5));

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool running();
    // True once the process has been spawned, and once it has been told to end (stop()
    // or runToExit()): a process that ended without being told has died.
    bool started() const { return pid_ > 0; }
    bool endRequested() const { return endRequested_; }
    // How it ended so far (StillRunning while it runs).
    ExitStatus status() { return poll(); }

    void signal(int number);
    void pause();   // SIGUSR1; the effect is asynchronous: wait for what it shows
    void resume();  // SIGUSR2

    // Sends `number` (none when 0) and waits for the process to end; kills it when it
    // outlives `limit` (and then reports it still running).
    ExitStatus stop(int number = SIGTERM, std::chrono::milliseconds limit = std::chrono::seconds(5));

    // What the process wrote to standard output and error so far.
    std::string output() const;

private:
    std::string launch(const std::vector<std::string>& arguments);
    ExitStatus poll();
    ExitStatus waitExit(std::chrono::milliseconds limit);

    WorkSpace& workSpace_;
    pid_t pid_ = -1;
    int port_ = 0;
    bool endRequested_ = false;
    ExitStatus exit_;
};

} // namespace nalo::systest
