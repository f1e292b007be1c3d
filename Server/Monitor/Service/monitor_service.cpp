/*
 * Runs the monitor host on the process's message loop. run opens the control socket, arms the
 * SIGTERM/SIGINT wait and posts start. Once the loop runs, start hands the library its folders and
 * starts it. Control codes map to actions, and stop is deferred until its answer is written. Every
 * stop closes the socket and stops the loop, after which run stops the library.
 */
#include "Monitor/Service/monitor_service.h"

#include "Monitor/Service/monitor_host.h"
#include "Monitor/Service/monitor_paths.h"
#include "Monitor/Service/service_controls.h"

#include <csignal>
#include <cstdio>

namespace nalo::monitor {

void serviceMessage(std::string_view text) {
    std::printf("%s: %.*s\n", kServiceName, static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
}

MonitorService::MonitorService(const MonitorLibrary& library, kernel::Folders folders)
    : loop_(platform::MessageLoop::instance()),
      library_(library),
      folders_(std::move(folders)),
      socket_(loop_.context(), [this](int code) { return control(code); }),
      signals_(loop_.context(), SIGTERM, SIGINT) {}

int MonitorService::run() {
    std::string error;
    if (!socket_.open(controlSocketPath(folders_), error)) {
        std::fprintf(stderr, "NALOMonitorServ: %s\n", error.c_str());
        return 1;
    }
    // Ignored so that writing an answer to a client that already hung up gives an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    waitForSignal();
    // Posted rather than called, so the library starts on the loop's thread and only once the loop
    // is running.
    loop_.post([this] { start(); });
    loop_.run();
    library_.stop();
    socket_.close();
    serviceMessage("Service stopped");
    return 0;
}

void MonitorService::start() {
    serviceMessage("Service started");
    library_.setFolders(folders_.base, folders_.profile, folders_.log);
    library_.start();
}

ControlSocket::Reply MonitorService::control(int code) {
    const ControlAction action = controlAction(code);
    ControlSocket::Reply reply{std::string(controlAnswer(action)), nullptr};
    switch (action) {
    // Deferred into `then` so the client reads "stopping" before the control socket closes and the
    // loop stops.
    case ControlAction::stop: reply.then = [this] { requestStop(); }; break;
    case ControlAction::ignore: break;
    case ControlAction::checkNow: library_.control128(); break;
    case ControlAction::writeReport: library_.control129(); break;
    case ControlAction::refuse: serviceMessage(kBadServiceRequest); break;
    }
    return reply;
}

// The socket goes first: a client that comes while the library stops finds no instance
// rather than one that no longer answers.
void MonitorService::requestStop() {
    socket_.close();
    loop_.stop();
}

void MonitorService::waitForSignal() {
    // Armed once: the first signal stops the loop, so no further wait is needed; an error such as
    // a cancel does nothing.
    signals_.async_wait([this](const boost::system::error_code& error, int) {
        if (!error) requestStop();
    });
}

} // namespace nalo::monitor
