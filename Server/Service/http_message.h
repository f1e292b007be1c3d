#pragma once
#include <functional>
#include <string>

namespace nalo::service {

// An HTTP request as the routes see it: only what they use.
struct HttpRequest {
    std::string method;         // "GET", "POST" ...
    std::string target;         // the path and query as sent
    std::string authorization;  // the Authorization field, empty when missing
    std::string body;
};

struct HttpResponse {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::string allow;  // the Allow field of a 405 answer
};

// Answers a request; at most once. An answer to a connection that has gone meanwhile is
// dropped.
using Responder = std::function<void(HttpResponse)>;
using RequestHandler = std::function<void(const HttpRequest&, Responder)>;

} // namespace nalo::service
