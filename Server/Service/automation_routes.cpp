/*
 * Routes each endpoint request by the path of its target, with any query dropped. /metrics is
 * served before the token check, and every other path needs the bearer token. A method call parses
 * the JSON body, prepares an AutomationCall, and starts the kernel code asynchronously. A heap
 * PendingCall carries the call and the responder until kernelAnswered sends the result and frees
 * it. Control codes either stop the service through the loop or pass to the kernel. Refusals are
 * counted by status, and calls by method, for the metrics text.
 */
#include "Service/automation_routes.h"

#include "Kernel/core/vesk.h"
#include "Platform/constant_time.h"
#include "Platform/message_loop.h"
#include "Service/automation_call.h"
#include "Service/json_text.h"
#include "Service/web_chat_figures.h"

#include <boost/algorithm/string/predicate.hpp>

#include <charconv>
#include <cstring>
#include <memory>

namespace nalo::service {
namespace {

constexpr std::string_view kMethodPrefix = "/ZURUV/";
constexpr std::string_view kControlPrefix = "/control/";
constexpr std::string_view kMetricsPath = "/metrics";
constexpr std::string_view kBearer = "Bearer ";
constexpr int kStopControl = 1;

// Every successful answer is status 200, with the result wrapped by json::result.
HttpResponse answer(const json::Value& result) { return {200, "application/json", json::result(result), {}}; }

// The query is cut off, so "/metrics?x=1" still matches the metrics path.
std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// A kernel call on its way: what the kernel's words point to lives here until it answers.
struct PendingCall {
    std::unique_ptr<AutomationCall> call;
    Responder respond;
};

// Takes back ownership of the PendingCall that callKernel allocated, so it is freed after the
// response. It must therefore run once per call.
void kernelAnswered(void* context, int result) {
    const std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(context));
    pending->respond(answer(pending->call->answer(result)));
}

void callKernel(std::unique_ptr<AutomationCall> call, const Responder& respond) {
    const int code = call->method().code;
    // The PendingCall owns the call, so whatever the words point into stays alive until the kernel
    // answers.
    auto* pending = new PendingCall{std::move(call), respond};
    const AutomationCall& words = *pending->call;
    VeskComFunctionThen(code, words.word(1), words.word(2), words.word(3), words.word(4), words.word(5),
                        kernelAnswered, pending);
}

// The service control code of a path: 1 to 255, decimal; nullopt otherwise.
std::optional<int> controlCode(std::string_view text) {
    int code = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    // from_chars accepts a leading minus, so it is rejected here; "07" gives 7.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || text.front() == '-') return {};
    // For example, "300" and "0" give nullopt.
    if (code < 1 || code > 255) return {};
    return code;
}

} // namespace

// One request counter per table entry, indexed like automationMethods().
AutomationRoutes::AutomationRoutes(std::string token, std::function<void()> stopService)
    : token_(std::move(token)), stopService_(std::move(stopService)), requestsByMethod_(automationMethods().size()) {}

void AutomationRoutes::handle(const HttpRequest& request, const Responder& respond) {
    const std::string_view path = pathOf(request.target);
    if (path == kMetricsPath) {
        // Metrics is checked before authorization, so it is the one route open without the token.
        if (request.method != "GET") return refuse(respond, 405, "use GET", "GET");
        return respond(metrics());
    }
    // From here on, a request without the token gets 401 even for a path that does not exist.
    if (!authorized(request)) return refuse(respond, 401, "a valid bearer token is required");
    if (path.starts_with(kMethodPrefix)) {
        const Method* method = findAutomationMethod(path.substr(kMethodPrefix.size()));
        // An unknown method gets 404 before its HTTP method is checked, so a GET to an unknown
        // name is 404, not 405.
        if (!method) return refuse(respond, 404, "no such method");
        if (request.method != "POST") return refuse(respond, 405, "use POST", "POST");
        return callMethod(*method, request, respond);
    }
    if (path.starts_with(kControlPrefix)) {
        if (request.method != "POST") return refuse(respond, 405, "use POST", "POST");
        return control(path.substr(kControlPrefix.size()), respond);
    }
    refuse(respond, 404, "no such path");
}

bool AutomationRoutes::authorized(const HttpRequest& request) const {
    const std::string_view field = request.authorization;
    // The scheme is compared without case, so "bearer abc" is accepted like "Bearer abc".
    if (field.size() < kBearer.size() || !boost::algorithm::iequals(field.substr(0, kBearer.size()), kBearer))
        return false;
    // Only the text after the scheme is compared with the token, in constant time.
    return platform::equalsInConstantTime(token_, field.substr(kBearer.size()));
}

void AutomationRoutes::callMethod(const Method& method, const HttpRequest& request, const Responder& respond) {
    // The counter index is the entry's position in the table. A call is counted before its body is
    // checked, so rejected calls count too.
    ++requestsByMethod_[static_cast<std::size_t>(&method - automationMethods().data())];
    const std::optional<json::Value> body = json::parseObject(request.body);
    if (!body) return refuse(respond, 400, "the body is not a JSON object");
    std::string error;
    std::unique_ptr<AutomationCall> call = AutomationCall::prepare(method, *body, error);
    if (!call) return refuse(respond, 400, error);
    // Every method except SendCommand goes straight to the kernel.
    if (method.code != kSendCommandCode) return callKernel(std::move(call), respond);
    // While the flag is set, a SendCommand is answered with the empty text and never reaches the
    // kernel.
    if (sendCommandBusy_ != 0) return respond(answer(""));
    sendCommandBusy_ = 1;
    callKernel(std::move(call), respond);
    sendCommandBusy_ = 0;
}

// 1 stops the service, as the termination signal does; pause, continue, interrogate and
// shut-down (2 to 5) are ignored; 128 to 255 are the server's own housekeeping codes.
void AutomationRoutes::control(std::string_view text, const Responder& respond) {
    const std::optional<int> code = controlCode(text);
    // Only 1 to 5 and 128 to 255 pass; 6 to 127 get 400.
    if (!code || (*code > 5 && *code < 128)) return refuse(respond, 400, "no such control code");
    if (*code == kStopControl) {
        // The answer is given first and the stop is only posted, so it never runs inside this
        // request.
        respond(answer(1));
        platform::MessageLoop::instance().post(stopService_);
        return;
    }
    if (*code < 128) return respond(answer(0));
    // The kernel's integer result for a housekeeping code is returned as the JSON result.
    respond(answer(VeskExtFunction(*code)));
}

HttpResponse AutomationRoutes::metrics() const {
    // The first try gives the kernel 64 KiB.
    std::string text(64 * 1024, '\0');
    int length = VeskMetrics(text.data(), static_cast<int>(text.size()));
    // A length of at least the buffer size is taken as the need for a larger buffer, for example
    // 70000 leads to a second call with 70001 bytes.
    if (length >= static_cast<int>(text.size())) {
        text.assign(static_cast<std::size_t>(length) + 1, '\0');
        length = VeskMetrics(text.data(), static_cast<int>(text.size()));
    }
    // The text ends at the first NUL the kernel left in the buffer.
    text.resize(strnlen(text.data(), text.size()));
    text += "# HELP nalotalk_automation_requests_total Automation API requests by method.\n"
            "# TYPE nalotalk_automation_requests_total counter\n";
    const auto methods = automationMethods();
    for (std::size_t index = 0; index < methods.size(); ++index) {
        text += "nalotalk_automation_requests_total{method=\"" + std::string(methods[index].name) + "\"} " +
                std::to_string(requestsByMethod_[index]) + "\n";
    }
    text += "# HELP nalotalk_automation_errors_total Automation endpoint answers that were errors, by status.\n"
            "# TYPE nalotalk_automation_errors_total counter\n";
    // Only statuses that were actually refused appear, in ascending order because the map is
    // sorted.
    for (const auto& [status, count] : errorsByStatus_)
        text += "nalotalk_automation_errors_total{status=\"" + std::to_string(status) + "\"} " +
                std::to_string(count) + "\n";
    text += webChatMetricsText();
    return {200, "text/plain; version=0.0.4; charset=utf-8", std::move(text), {}};
}

// Every refusal is counted under its status. allow fills the Allow header, which the 405 refusals
// set.
void AutomationRoutes::refuse(const Responder& respond, unsigned status, std::string_view error, std::string allow) {
    ++errorsByStatus_[status];
    respond({status, "application/json", json::error(error), std::move(allow)});
}

} // namespace nalo::service
