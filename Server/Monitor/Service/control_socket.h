#pragma once
#include "Platform/asio.h"

#include <functional>
#include <string_view>
#include <memory>
#include <string>

// The control socket of the running monitor host: a Unix socket (mode 0600) on which a
// client writes one control code as a decimal line and reads one answer line. Served on
// the host's loop.
namespace nalo::monitor {

class ControlSocket {
public:
    struct Reply {
        std::string answer;
        std::function<void()> then;  // runs once the answer is written (or could not be)
    };
    // Gets the code of a request, -1 for a line that is no code.
    using Handler = std::function<Reply(int code)>;

    ControlSocket(platform::asio::io_context& context, Handler handler);
    ~ControlSocket();
    ControlSocket(const ControlSocket&) = delete;
    ControlSocket& operator=(const ControlSocket&) = delete;

    // Makes the folder of `path` (mode 0700) when missing and listens on `path`. A socket
    // left by an instance that ended without removing it is replaced; one that answers
    // belongs to a running instance and is left alone (false, with `error`).
    bool open(const std::string& path, std::string& error);
    // Stops listening and removes the socket file.
    void close();

private:
    void accept();

    Handler handler_;
    platform::asio::local::stream_protocol::acceptor acceptor_;
    std::string path_;
};

// The code of a request line ("129"), -1 when it is none.
int parseControlLine(std::string_view line);

} // namespace nalo::monitor
