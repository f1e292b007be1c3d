#pragma once
// The real NalotalkService on a bench work space, optionally under a wrapper such as
// valgrind. Its output goes to /dev/null. Stopped (SIGTERM, then SIGKILL) at destruction.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace nalo::bench {

class ServerProcess {
public:
    // Starts `program --workspace <workSpace>` and waits until the server shows its port
    // in [Monitor] Port of the work space's settings; throws when it does not in time.
    ServerProcess(const std::string& program, const std::filesystem::path& workSpace,
                  const std::vector<std::string>& wrapper = {},
                  std::chrono::milliseconds startLimit = std::chrono::seconds(10));
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    // SIGTERM and a wait of up to `limit`; SIGKILL after it. True when it ended on its own.
    bool stop(std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
    bool waitExit(std::chrono::milliseconds limit);

    pid_t pid_ = -1;
    int port_ = 0;
};

// The server program: $NALO_SERVICE, else NalotalkService beside the running program.
std::string serviceProgram(const char* argv0);

} // namespace nalo::bench
