/*
 * Builds the web-chat stack on the message loop's I/O context and tears it down in reverse.
 * startWebChatEndpoint creates the visitors table, the routes over it and the HTTP server whose
 * handler forwards every request to the routes. The three live in file-scope pointers, so one
 * endpoint exists at a time. stopWebChatEndpoint resets the server first, then the routes, then
 * the visitors, so each is freed before what it refers to.
 */
#include "Service/web_chat_endpoint.h"

#include "Platform/message_loop.h"
#include "Service/http_server.h"
#include "Service/web_chat_routes.h"
#include "Service/web_chat_settings.h"
#include "Service/web_chat_visitors.h"

#include <cstdio>
#include <memory>

namespace nalo::service {
namespace {

constexpr std::size_t kMaxConnections = 1024;
constexpr std::size_t kMaxBodyBytes = 16 * 1024;
constexpr std::chrono::seconds kIdleConnectionTime{30};

std::unique_ptr<WebChatVisitors> visitors;
std::unique_ptr<WebChatRoutes> routes;
std::unique_ptr<HttpServer> server;

HttpLimits webChatLimits() {
    HttpLimits limits;
    limits.maxConnections = kMaxConnections;
    limits.maxBodyBytes = kMaxBodyBytes;
    limits.requestTime = kIdleConnectionTime;
    return limits;
}

} // namespace

bool startWebChatEndpoint() {
    const WebChatSettings settings = readWebChatSettings();
    auto& context = platform::MessageLoop::instance().context();
    visitors = std::make_unique<WebChatVisitors>(context);
    routes = std::make_unique<WebChatRoutes>(*visitors, settings.loginsPerMinute);
    server = std::make_unique<HttpServer>(context, webChatLimits(), [](const HttpRequest& request, const Responder& respond) {
        routes->handle(request, respond);
    });
    if (!server->open(settings.address, settings.port)) {
        std::fprintf(stderr, "NalotalkService: cannot listen for web chat on %s port %d\n", settings.address.c_str(),
                     settings.port);
        // Resets whatever was built, so a failed start leaves the pointers empty, as after a stop.
        stopWebChatEndpoint();
        return false;
    }
    // The server's own port rather than settings.port, since a Port of 0 takes a free port.
    recordWebChatPort(server->port());
    const bool v6 = settings.address.find(':') != std::string::npos;
    std::printf("NALO Talk: web chat on http://%s%s%s:%d/chat/\n", v6 ? "[" : "", settings.address.c_str(),
                v6 ? "]" : "", server->port());
    std::fflush(stdout);
    return true;
}

void stopWebChatEndpoint() {
    server.reset();
    routes.reset();
    visitors.reset();
}

} // namespace nalo::service
