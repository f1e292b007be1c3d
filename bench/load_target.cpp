/*
 * Builds the target a scenario drives: with --connect it records a given address, flavour and pid;
 * otherwise it creates a work space, starts the service on it and takes its port and pid, plus the
 * web-chat address with --transport web. stop, also run by the destructor, ends a started server
 * once.
 */
#include "load_target.h"

#include "line_loop.h"
#include "web_chat_login.h"

#include <stdexcept>

#include <sstream>
#include <vector>

namespace nalo::bench {

namespace {

// Splits on whitespace without quoting, e.g. "valgrind --tool=callgrind" gives two words.
std::vector<std::string> words(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> result;
    for (std::string word; stream >> word;) result.push_back(word);
    return result;
}

// Truncates to whole milliseconds: 2.5 gives 2500 ms.
std::chrono::milliseconds seconds(double value) {
    return std::chrono::milliseconds(static_cast<long long>(value * 1000));
}

} // namespace

LoadTarget::LoadTarget(const LoadOptions& options, const WorkSpaceLayout& layout)
    : stopSeconds_(options.number("stop-timeout", 5)) {
    if (options.has("connect")) {
        if (options.text("transport", "tcp") != "tcp") throw std::runtime_error("--transport web needs a server started here");
        flavour_ = makeFlavour(options.text("flavour", "nalo"));
        address_ = parseAddress(options.text("connect", ""));
        // Without --pid the pid is 0.
        pid_ = static_cast<pid_t>(options.integer("pid", 0));
        label_ = options.text("label", flavour_->name());
        return;
    }
    flavour_ = makeFlavour("nalo");
    if (options.has("workspace")) workSpace_.emplace(layout, options.text("workspace", ""));
    else workSpace_.emplace(layout);
    // With a wrapper the start timeout defaults to 60 s instead of 10.
    const std::vector<std::string> wrapper = words(options.text("wrapper", ""));
    server_.emplace(options.text("service", serviceProgram(options.program().c_str())), workSpace_->root(), wrapper,
                    seconds(options.number("start-timeout", wrapper.empty() ? 10 : 60)));
    address_ = loopbackAddress(server_->port());
    pid_ = server_->pid();
    const std::string transport = options.text("transport", "tcp");
    if (transport == "web") {
        webChat_ = readWebChatAddress(workSpace_->root(), std::chrono::seconds(10));
        if (!webChat_) throw std::runtime_error("the server shows no [Monitor] WebChatPort");
    } else if (transport != "tcp") {
        throw std::runtime_error("--transport is tcp or web");
    }
    label_ = options.text("label", webChat_ ? "web" : "ours");
}

LoadTarget::~LoadTarget() { stop(); }

bool LoadTarget::stop() {
    // After the first call, or for a server given by --connect, returns true without waiting.
    if (!server_) return true;
    const bool clean = server_->stop(seconds(stopSeconds_));
    server_.reset();
    return clean;
}

} // namespace nalo::bench
