/*
 * Starts and stops the single automation listener of this process, kept in the two file-scope
 * pointers below. Start reads the [Automation] settings, builds the routes with the token and stop
 * callback, opens an HTTP server on the loop's context whose handler forwards every request to
 * those routes, then records and prints the port. Stop tears both down, server first.
 */
#include "Service/automation_endpoint.h"

#include "Kernel/directory/automation_settings.h"
#include "Platform/message_loop.h"
#include "Service/automation_routes.h"
#include "Service/http_server.h"

#include <cstdio>
#include <memory>

namespace nalo::service {
namespace {

std::unique_ptr<AutomationRoutes> routes;
std::unique_ptr<HttpServer> server;

} // namespace

bool startAutomationEndpoint(std::function<void()> stopService) {
    const auto settings = kernel::automation::endpointSettings();
    if (!settings) {
        std::fprintf(stderr, "NalotalkService: cannot create the automation token and store it in [Automation] Token\n");
        return false;
    }
    routes = std::make_unique<AutomationRoutes>(settings->token, std::move(stopService));
    HttpLimits limits;
    limits.requestTime = std::chrono::seconds(settings->requestSeconds);
    server = std::make_unique<HttpServer>(
        platform::MessageLoop::instance().context(), limits,
        [](const HttpRequest& request, const Responder& respond) { routes->handle(request, respond); });
    if (!server->open(settings->address, settings->port)) {
        std::fprintf(stderr, "NalotalkService: cannot listen for automation requests on %s port %d\n",
                     settings->address.c_str(), settings->port);
        // Drops the routes and the unopened server, so a later start begins from nothing.
        stopAutomationEndpoint();
        return false;
    }
    // The listener's own port is recorded and printed, not the configured one.
    kernel::automation::recordEndpointPort(server->port());
    const bool v6 = settings->address.find(':') != std::string::npos;
    std::printf("NALO Talk: automation API on http://%s%s%s:%d/ (token in [Automation] Token of SeverInfo.ini)\n",
                v6 ? "[" : "", settings->address.c_str(), v6 ? "]" : "", server->port());
    std::fflush(stdout);
    return true;
}

void stopAutomationEndpoint() {
    server.reset();
    routes.reset();
}

} // namespace nalo::service
