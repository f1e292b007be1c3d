/*
 * Dispatches web-chat HTTP requests and carries out each route against the kernel and the visitors
 * table. handle matches the path, query stripped, to one of four routes and the method to that
 * route's single method. login checks and converts the JSON body, applies the per-address limit,
 * then either resumes a live relay session or asks the kernel for a new one. send, poll and the
 * WebSocket route all reach the session through WebChatVisitors by its key. Every answer built
 * here is JSON with noStore set; a WebSocket takes the connection over instead.
 */
#include "Service/web_chat_routes.h"

#include "Kernel/core/talk_server.h"
#include "Kernel/core/vesk.h"
#include "Platform/shift_jis.h"
#include "Service/http_takeover.h"
#include "Service/json_text.h"
#include "Service/web_chat_figures.h"
#include "Service/web_chat_lines.h"
#include "Service/web_chat_socket.h"
#include "Service/web_chat_visitors.h"

#include <algorithm>
#include <array>
#include <vector>

namespace nalo::service {
namespace {

// Function codes given as VeskComFunction's first argument for the password check and the web-chat
// login.
constexpr int kCheckPassword = 146;
constexpr int kLoginWebChat = 156;
// The answer buffer is zero-filled and read with strnlen, so an answer filling every byte is cut
// at this size instead of read past it.
constexpr std::size_t kLoginAnswerBytes = 1024;

HttpResponse jsonResponse(unsigned status, std::string body, std::string allow = {}) {
    HttpResponse response{status, "application/json; charset=utf-8", std::move(body), std::move(allow)};
    response.noStore = true;
    return response;
}

HttpResponse errorResponse(unsigned status, std::string_view text, std::string allow = {}) {
    return jsonResponse(status, web_chat::errorAnswer(text), std::move(allow));
}

HttpResponse notFound() { return errorResponse(404, "Not found."); }

std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::string addressOf(const HttpRequest& request) {
    return web_chat::clientAddress(request.peerAddress, request.forwardedFor);
}

// The text member `name` of the body, or nullptr when it is missing or not a text.
const std::string* textMember(const json::Value& body, const char* name) {
    const auto found = body.find(name);
    if (found == body.end() || !found->is_string()) return nullptr;
    return &found->get_ref<const std::string&>();
}

// A name, password or guest name as the kernel takes it (Shift_JIS); nullopt when a
// character has no Shift_JIS form (a stand-in '?' could match another password) or is a
// control code (a NUL would cut the text short).
std::optional<std::string> loginText(const std::string& utf8) {
    // Strict conversion gives nullopt for any unmappable character; a byte below 0x20 in the
    // result rejects the text as well, e.g. a tab.
    std::optional<std::string> shiftJis = platform::sjis::fromUtf8Strict(utf8);
    if (shiftJis && std::any_of(shiftJis->begin(), shiftJis->end(),
                                [](char byte) { return static_cast<unsigned char>(byte) < 0x20; }))
        return std::nullopt;
    return shiftJis;
}

// The kernel's web-chat login (texts in Shift_JIS): the session key, or the error text with
// its leading '-'.
std::string logIn(std::string id, std::string password, std::string address) {
    std::array<char, kLoginAnswerBytes> answer{};
    // Each text goes over as the NUL-terminated buffer of a by-value copy; the answer is read back
    // from the zeroed array.
    VeskComFunction(kLoginWebChat, id.data(), password.data(), address.data(), answer.data(), nullptr);
    return std::string(answer.data(), strnlen(answer.data(), answer.size()));
}

// True when `resume` is asked for: a member that is not true asks for nothing.
bool asksToResume(const json::Value& body) {
    const auto found = body.find("resume");
    return found != body.end() && found->is_boolean() && found->get<bool>();
}

bool passwordMatches(std::string id, std::string password) {
    // Only a result of exactly 1 counts as a match.
    return VeskComFunction(kCheckPassword, id.data(), password.data(), nullptr, nullptr, nullptr) == 1;
}

// The user's relay session that is logged in already, when the password is right; nullptr
// otherwise (the ordinary login then answers, as it does for a new session).
const kernel::TalkSession* liveSession(const std::string& id, const std::string& password) {
    if (!passwordMatches(id, password)) return nullptr;
    // With the right password but no logged-in relay session this is nullptr too, and login goes
    // on to a new session.
    return kernel::server().loggedInRelaySession(id);
}

HttpResponse loggedInAnswer(const std::string& key, const kernel::TalkSession& session, bool resumed) {
    json::Value answer{{"key", key}, {"user", platform::sjis::toUtf8(session.userId)}};
    if (resumed) answer["resumed"] = true;
    return jsonResponse(200, answer.dump());
}

} // namespace

WebChatRoutes::WebChatRoutes(WebChatVisitors& visitors, int loginsPerMinute)
    : visitors_(visitors), loginLimit_(loginsPerMinute) {}

void WebChatRoutes::handle(const HttpRequest& request, const Responder& respond) {
    struct Route {
        std::string_view path;
        std::string_view method;
        void (WebChatRoutes::*serve)(const HttpRequest&, const Responder&);
    };
    // Adding a route takes one entry here and a member function with the same signature.
    static constexpr std::array<Route, 4> routes{{
        {"/chat/login", "POST", &WebChatRoutes::login},
        {"/chat/send", "POST", &WebChatRoutes::send},
        {"/chat/poll", "GET", &WebChatRoutes::poll},
        {"/chat/ws", "GET", &WebChatRoutes::openSocket},
    }};
    const std::string_view path = pathOf(request.target);
    for (const Route& route : routes) {
        if (route.path != path) continue;
        // A known path with the wrong method gets 405 with the route's one method as the allowed
        // one, e.g. GET /chat/login gets "Use POST.".
        if (request.method != route.method)
            return respond(errorResponse(405, "Use " + std::string(route.method) + ".", std::string(route.method)));
        return (this->*route.serve)(request, respond);
    }
    // Any other path gets 404.
    respond(notFound());
}

void WebChatRoutes::login(const HttpRequest& request, const Responder& respond) {
    const std::optional<json::Value> body = json::parseObject(request.body);
    if (!body) return respond(errorResponse(400, "The body is not a JSON object."));
    const std::string* user = textMember(*body, "user");
    const std::string* password = textMember(*body, "password");
    const std::string* guest = textMember(*body, "guest");
    // With a user, guest must be absent and both user and password non-empty; without one, a
    // non-empty guest is needed, and a password member beside it is ignored.
    if (user ? (guest || !password || password->empty() || user->empty()) : (!guest || guest->empty()))
        return respond(errorResponse(400, "Give a user and its password, or a guest name."));
    const std::optional<std::string> id = loginText(user ? *user : *guest);
    // A guest logs in with an empty password text.
    const std::optional<std::string> secret = user ? loginText(*password) : std::optional<std::string>("");
    if (!id || !secret)
        return respond(errorResponse(400, "Names and passwords take printable Shift_JIS characters only."));
    const bool resume = asksToResume(*body);
    // All the 400 checks come before the limit, so a malformed request never spends a client's
    // count for the minute.
    if (resume && !user) return respond(errorResponse(400, "Only a user's session is resumed."));
    const std::string address = addressOf(request);
    // Every attempt that gets here is counted, whether its password turns out right or not.
    if (!loginLimit_.admit(address, WebChatLoginLimit::Clock::now())) {
        ++webChatFigures.loginsRefused;
        return respond(errorResponse(429, "Too many logins."));
    }
    // A resume needs the right password and a live session; then the session's existing relay key
    // is welcomed again and answered with "resumed", with no new kernel login.
    if (const kernel::TalkSession* session = resume ? liveSession(*id, *secret) : nullptr) {
        ++webChatFigures.logins;
        visitors_.welcome(session->relayKey);
        return respond(loggedInAnswer(session->relayKey, *session, true));
    }
    const std::string answer = logIn(*id, *secret, address);
    // The kernel marks failure with a leading '-'; the text after it goes to the browser with 403,
    // e.g. "-xyz" gives "xyz", and an empty answer gives an empty error text.
    if (answer.empty() || answer.front() == '-')
        return respond(errorResponse(403, platform::sjis::toUtf8(std::string_view(answer).substr(answer.empty() ? 0 : 1))));
    const kernel::TalkSession* session = kernel::server().relaySession(answer);
    // A key the kernel gave that names no relay session is answered as a stopped site.
    if (!session) return respond(errorResponse(403, "Site was stopped."));
    ++webChatFigures.logins;
    visitors_.welcome(answer);
    respond(loggedInAnswer(answer, *session, false));
}

void WebChatRoutes::send(const HttpRequest& request, const Responder& respond) {
    const std::optional<json::Value> body = json::parseObject(request.body);
    if (!body) return respond(errorResponse(400, "The body is not a JSON object."));
    const std::string* key = textMember(*body, "key");
    const std::string* line = textMember(*body, "line");
    if (!key || !line) return respond(errorResponse(400, "Give the key and the line."));
    // The limit is on UTF-8 bytes before conversion: 4096 bytes pass, 4097 get 413.
    if (line->size() > web_chat::kMaxLineBytes) return respond(errorResponse(413, "The line is too long."));
    const std::optional<std::string> output =
        visitors_.exchange(*key, platform::sjis::fromUtf8(*line), addressOf(request));
    if (!output) return respond(notFound());
    respond(jsonResponse(200, web_chat::linesAnswer(*output)));
}

void WebChatRoutes::poll(const HttpRequest& request, const Responder& respond) {
    // A missing or malformed ack, e.g. "ack=-1" or "ack=abc", is passed on as nullopt.
    const std::optional<std::uint64_t> ack = web_chat::counterValue(web_chat::queryValue(request.target, "ack"));
    // True means the visitors table answers through respond itself, possibly later; false means
    // the key is unknown.
    if (!visitors_.poll(web_chat::queryValue(request.target, "key"), addressOf(request), ack, respond))
        respond(notFound());
}

void WebChatRoutes::openSocket(const HttpRequest& request, const Responder& respond) {
    const std::string key = web_chat::queryValue(request.target, "key");
    // The key is checked before the upgrade, so an unknown key gets a plain 404 and the connection
    // stays HTTP.
    if (!visitors_.knows(key)) return respond(notFound());
    if (!request.takeConnection) return respond(errorResponse(426, "Upgrade to a WebSocket."));
    std::unique_ptr<TakenConnection> taken = request.takeConnection();
    // No connection was handed over, so nothing is answered.
    if (!taken) return;
    // The socket's async handlers each hold a shared_ptr to it, which keeps it alive after this
    // function returns.
    std::make_shared<WebChatSocket>(std::move(*taken), key, addressOf(request), visitors_)->start();
}

} // namespace nalo::service
