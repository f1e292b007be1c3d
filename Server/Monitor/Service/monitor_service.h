#pragma once
#include "Kernel/core/folders.h"
#include "Monitor/Service/control_socket.h"
#include "Monitor/Service/monitor_library.h"
#include "Platform/message_loop.h"

#include <string_view>

// The running monitor host: one loop thread starts the library once the service runs,
// serves the control socket and the stop signals, and stops the library after the loop.
namespace nalo::monitor {

// A service message on standard output (the journal under systemd), after the service name.
void serviceMessage(std::string_view text);

class MonitorService {
public:
    MonitorService(const MonitorLibrary& library, kernel::Folders folders);

    // Runs until a stop; the process's exit code.
    int run();

private:
    void start();
    ControlSocket::Reply control(int code);
    void requestStop();
    void waitForSignal();

    platform::MessageLoop& loop_;
    const MonitorLibrary& library_;
    kernel::Folders folders_;
    ControlSocket socket_;
    platform::asio::signal_set signals_;
};

} // namespace nalo::monitor
