#pragma once
#include "Service/http_message.h"
#include "Service/web_chat_login_limit.h"

#include <cstddef>
#include <string>

namespace nalo::service {

class WebChatVisitors;

// The routes of the public web-chat endpoint:
//   POST /chat/login  {"user", "password"} or {"guest"}: logs a relay session in; with
//                     "resume": true a user takes up his relay session that is logged in
//   POST /chat/send   {"key", "line"}: one command line, answered with the output queued
//   GET  /chat/poll?key=...  the queued output, waiting for it up to 25 s
//   GET  /chat/ws?key=...    a WebSocket carrying the lines both ways
// A key that names no session answers 404 and nothing else.
class WebChatRoutes {
public:
    WebChatRoutes(WebChatVisitors& visitors, int loginsPerMinute);

    void handle(const HttpRequest& request, const Responder& respond);

private:
    void login(const HttpRequest& request, const Responder& respond);
    void send(const HttpRequest& request, const Responder& respond);
    void poll(const HttpRequest& request, const Responder& respond);
    void openSocket(const HttpRequest& request, const Responder& respond);

    WebChatVisitors& visitors_;
    WebChatLoginLimit loginLimit_;
};

} // namespace nalo::service
