#pragma once
#include "Service/automation_methods.h"
#include "Service/http_message.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nalo::service {

// The routes of the automation endpoint:
//   POST /ZURUV/<Method>  an automation method, with its arguments in a JSON object
//   POST /control/<code>  a service control code
//   GET  /metrics         the server's figures, the only route open without the token
// Every other route needs `Authorization: Bearer <token>`.
class AutomationRoutes {
public:
    // `stopService` ends the service as a termination signal does; it is posted to the
    // loop, never run inside a request.
    AutomationRoutes(std::string token, std::function<void()> stopService);

    void handle(const HttpRequest& request, const Responder& respond);

private:
    void callMethod(const Method& method, const HttpRequest& request, const Responder& respond);
    void control(std::string_view code, const Responder& respond);
    HttpResponse metrics() const;
    bool authorized(const HttpRequest& request) const;
    void refuse(const Responder& respond, unsigned status, std::string_view error, std::string allow = {});

    std::string token_;
    std::function<void()> stopService_;
    // Set while SendCommand is in the kernel: a SendCommand that enters meanwhile answers
    // the empty text without calling it.
    int sendCommandBusy_ = 0;
    std::vector<std::uint64_t> requestsByMethod_;
    std::map<unsigned, std::uint64_t> errorsByStatus_;
};

} // namespace nalo::service
