#pragma once
#include "work_space.h"

#include <string>

#include <sys/types.h>

namespace nalo::systest {

// lighttpd serving the web tree of a test's work space (Web/) on a free loopback port,
// with the configuration `make run` uses: /chat/ goes to the server's web-chat endpoint on
// `chatPort` (the endpoint's default port unless told). Stopped with the object.
class WebServer {
public:
    explicit WebServer(const WorkSpace& workSpace) : workSpace_(workSpace) {}
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Whether lighttpd is installed.
    static bool available();
    // Starts it and waits until it accepts connections; an empty text on success, else
    // what went wrong.
    std::string start(int chatPort = kDefaultChatPort);
    std::string address(const std::string& path) const;  // "http://127.0.0.1:<port><path>"

    static constexpr int kDefaultChatPort = 2280;

private:
    const WorkSpace& workSpace_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The path of a program on the search path, or empty.
std::string findProgram(const std::string& name);

} // namespace nalo::systest
