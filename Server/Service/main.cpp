// NalotalkService: runs the chat kernel in the foreground on this thread's message loop.
#include "Kernel/core/vesk.h"
#include "Platform/message_loop.h"
#include "Service/automation_endpoint.h"
#include "Service/service_options.h"
#include "Service/command_line_modes.h"
#include "Service/web_chat_endpoint.h"

#include <csignal>
#include <cstdio>
#include <filesystem>

namespace {

using nalo::platform::MessageLoop;
namespace asio = nalo::platform::asio;

void stopService() {
    nalo::service::stopWebChatEndpoint();
    nalo::service::stopAutomationEndpoint();
    VeskStop();
    MessageLoop::instance().stop();
}

void handleSignals(asio::signal_set& signals) {
    signals.async_wait([&signals](const boost::system::error_code& error, int signal) {
        if (error) return;
        if (signal == SIGUSR1) {
            VeskPause();
        } else if (signal == SIGUSR2) {
            VeskContinue();
        } else {
            stopService();
            return;
        }
        handleSignals(signals);
    });
}

// Starts the kernel. A start that cannot open every listener asked for leaves clients
// unable to connect as configured: the host then ends with an error, so that the service
// manager restarts it (or the operator mends the settings).
void startKernel(int& exitCode) {
    VeskStart();
    if (!VeskListening())
        std::fprintf(stderr, "NalotalkService: cannot listen on every configured port; see the event log\n");
    else if (nalo::service::startAutomationEndpoint(stopService)) {
        if (nalo::service::startWebChatEndpoint()) return;
        nalo::service::stopAutomationEndpoint();
    }
    exitCode = 1;
    VeskStop();
    MessageLoop::instance().stop();
}

std::string absolute(const std::string& path) {
    return path.empty() ? path : std::filesystem::absolute(path).lexically_normal().string();
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = nalo::service::parseOptions({argv + 1, argv + argc}, error);
    if (!options || !nalo::service::checkOptions(*options, error)) {
        std::fprintf(stderr, "NalotalkService: %s\n\n%s", error.c_str(), nalo::service::kUsage);
        return 2;
    }
    if (const auto exitCode = nalo::service::runCommandLineMode(*options)) return *exitCode;
    VeskSetFolders(absolute(options->iniFile).c_str(), absolute(options->workSpace).c_str());

    MessageLoop& loop = MessageLoop::instance();
    asio::signal_set signals(loop.context(), SIGTERM, SIGINT);
    signals.add(SIGUSR1);
    signals.add(SIGUSR2);
    handleSignals(signals);
    std::signal(SIGPIPE, SIG_IGN);

    int exitCode = 0;
    loop.post([&exitCode] { startKernel(exitCode); });
    loop.run();
    std::puts("NALO Talk stopped.");
    return exitCode;
}
