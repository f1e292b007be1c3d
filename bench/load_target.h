#pragma once
// The server that a scenario drives: NalotalkService started on a bench work space of the
// scenario's size, or a server given by address, protocol flavour and process id.
#include "bench_work_space.h"
#include "flavour.h"
#include "load_options.h"
#include "server_process.h"

#include <netinet/in.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace nalo::bench {

class LoadTarget {
public:
    LoadTarget(const LoadOptions& options, const WorkSpaceLayout& layout);
    ~LoadTarget();

    const Flavour& flavour() const { return *flavour_; }
    const sockaddr_in& address() const { return address_; }
    // Clients come as browsers do, over the web-chat endpoint's WebSockets (--transport
    // web), at `webChatAddress()`; else over plain connections at `address()`.
    bool webChat() const { return webChat_.has_value(); }
    const sockaddr_in& webChatAddress() const { return *webChat_; }
    pid_t pid() const { return pid_; }  // 0 when unknown: no server figures
    const std::string& label() const { return label_; }
    // The work space of a server started here (its settings show the automation endpoint).
    std::optional<std::filesystem::path> workSpaceRoot() const {
        return workSpace_ ? std::optional(workSpace_->root()) : std::nullopt;
    }
    // Stops a server that was started here and waits for its end (a wrapper such as
    // valgrind writes its results then). True when it ended on its own.
    bool stop();

private:
    std::unique_ptr<Flavour> flavour_;
    std::optional<BenchWorkSpace> workSpace_;
    std::optional<ServerProcess> server_;
    sockaddr_in address_{};
    std::optional<sockaddr_in> webChat_;
    pid_t pid_ = 0;
    std::string label_;
    double stopSeconds_;
};

} // namespace nalo::bench
