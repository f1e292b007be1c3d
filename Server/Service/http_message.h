#pragma once
#include <functional>
#include <memory>
#include <string>

namespace nalo::service {

struct TakenConnection;

// An HTTP request as the routes see it: only what they use.
struct HttpRequest {
    std::string method;         // "GET", "POST" ...
    std::string target;         // the path and query as sent
    std::string authorization;  // the Authorization field, empty when missing
    std::string body;
    std::string peerAddress;    // the client's address as the socket sees it
    std::string forwardedFor;   // the X-Forwarded-For field, empty when missing
    // Set for a WebSocket upgrade request: takes the connection away from the HTTP server
    // (instead of answering); call it at once inside the handler, at most once.
    std::function<std::unique_ptr<TakenConnection>()> takeConnection;
};

struct HttpResponse {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::string allow;  // the Allow field of a 405 answer
    bool noStore = false;  // adds Cache-Control: no-store
};

// Answers a request; at most once. An answer to a connection that has gone meanwhile is
// dropped.
using Responder = std::function<void(HttpResponse)>;
using RequestHandler = std::function<void(const HttpRequest&, Responder)>;

} // namespace nalo::service
