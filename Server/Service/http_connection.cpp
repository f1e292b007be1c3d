/*
 * One HTTP/1.1 connection of the server, fed bytes by its TcpConnection. A fresh Beast parser and
 * a request deadline are set up for each request. parseInput feeds buffered input to the parser
 * and dispatches a complete request to the server's handler, with reading paused and the answering
 * flag set until the responder's answer arrives, then readies the next request. A WebSocket
 * upgrade can take the socket away only during the handler call. Errors answer once, with
 * Connection: close, and then drain input until the client leaves or the deadline closes it.
 */
#include "Service/http_connection.h"

#include "Service/http_server.h"
#include "Service/http_takeover.h"
#include "Service/json_text.h"

#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

namespace nalo::service {

namespace http = boost::beast::http;
namespace asio = platform::asio;

// Wraps the Beast parser so that Beast stays out of the header.
struct HttpConnection::Parser {
    http::request_parser<http::string_body> parser;
};

namespace {

// The response text is written by hand, with the reason phrase from Beast and Connection: close
// only when the connection will not be kept.
std::string formatResponse(const HttpResponse& response, bool keepAlive) {
    std::string text = "HTTP/1.1 " + std::to_string(response.status) + " ";
    const auto reason = http::obsolete_reason(static_cast<http::status>(response.status));
    text.append(reason.data(), reason.size());
    text += "\r\nContent-Type: " + response.contentType;
    text += "\r\nContent-Length: " + std::to_string(response.body.size());
    if (!response.allow.empty()) text += "\r\nAllow: " + response.allow;
    if (response.noStore) text += "\r\nCache-Control: no-store";
    if (!keepAlive) text += "\r\nConnection: close";
    text += "\r\n\r\n";
    text += response.body;
    return text;
}

HttpRequest requestOf(http::request<http::string_body>& message) {
    HttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    // Beast gives an absent field as an empty text, so a missing header becomes "".
    request.authorization = std::string(message[http::field::authorization]);
    request.forwardedFor = std::string(message["X-Forwarded-For"]);
    request.body = std::move(message.body());
    return request;
}

} // namespace

HttpConnection::HttpConnection(HttpServer& server, std::shared_ptr<platform::TcpConnection> connection)
    : server_(server), connection_(std::move(connection)), deadline_(server.context()) {}

HttpConnection::~HttpConnection() {
    // After takeOver, connection_ is null, so a taken socket is not closed here.
    if (connection_) connection_->close();
}

void HttpConnection::start() {
    newRequest();
    connection_->start(this);
}

void HttpConnection::close() {
    // The self reference keeps this object alive through the rest of close.
    const auto self = shared_from_this();  // forget() may drop the last owner
    deadline_.cancel();
    if (connection_) connection_->close();
    server_.forget(this);
}

void HttpConnection::newRequest() {
    // Each request gets a new parser with the server's header and body limits.
    parser_ = std::make_unique<Parser>();
    // Eager parsing lets a single put read the body together with the header.
    parser_->parser.eager(true);
    parser_->parser.header_limit(static_cast<std::uint32_t>(server_.limits().maxHeaderBytes));
    parser_->parser.body_limit(server_.limits().maxBodyBytes);
    continueSent_ = false;
    armDeadline();
}

void HttpConnection::armDeadline() {
    // Re-arming cancels any earlier wait, and that wait then ends with an error and does nothing.
    deadline_.expires_after(server_.limits().requestTime);
    // The weak pointer keeps a pending timer from keeping the connection alive.
    deadline_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
        if (error) return;
        if (const auto self = weak.lock()) self->close();
    });
}

void HttpConnection::onReceived(std::string_view bytes) {
    // After a refusal, incoming bytes are dropped.
    if (refused_) return;
    input_.append(bytes);
    // While a request is being answered, bytes gather in input_ and are parsed after the answer.
    if (!answering_) parseInput();
}

void HttpConnection::onConnectionLost() { close(); }

void HttpConnection::parseInput() {
    // refuse, dispatch and answer can all reach close, which may drop the last owner.
    const auto self = shared_from_this();
    while (!answering_ && !input_.empty() && connection_ && connection_->isOpen()) {
        boost::system::error_code error;
        const std::size_t taken = parser_->parser.put(asio::buffer(input_), error);
        // Only the bytes the parser took are removed; the rest wait for the next pass or the next
        // request.
        input_.erase(0, taken);
        if (error == http::error::need_more) {
            continueIfAsked();
            return;
        }
        if (error == http::error::body_limit) return refuse(413, "the body is larger than the server takes");
        if (error == http::error::header_limit) return refuse(431, "the header is larger than the server takes");
        if (error) return refuse(400, "the request is not HTTP/1.1");
        if (!parser_->parser.is_done()) {
            // The parser took nothing and is not done, so it waits for more bytes.
            if (taken == 0) return;
            continue;
        }
        // Sets answering_, which ends the loop unless the handler answered at once.
        dispatch();
    }
}

// A client that waits for leave to send its body gets it once the header is read.
void HttpConnection::continueIfAsked() {
    // Sends at most one 100 Continue per request, and only after the header is complete.
    if (continueSent_ || !parser_->parser.is_header_done()) return;
    const auto& header = parser_->parser.get();
    if (!boost::beast::iequals(header[http::field::expect], "100-continue")) return;
    continueSent_ = true;
    connection_->send("HTTP/1.1 100 Continue\r\n\r\n");
}

void HttpConnection::dispatch() {
    answering_ = true;
    // The deadline does not cover the handler's own time.
    deadline_.cancel();
    // Pipelined requests stay unread until the answer.
    connection_->pauseReading();
    auto message = parser_->parser.release();
    keepAlive_ = message.keep_alive();
    HttpRequest request = requestOf(message);
    request.peerAddress = connection_->peerAddress();
    if (boost::beast::websocket::is_upgrade(message)) {
        // The upgrade request is kept only for the handler call, then dropped.
        upgrade_ = std::make_unique<TakenConnection>();
        upgrade_->request = std::move(message);
        request.takeConnection = [weak = weak_from_this()]() -> std::unique_ptr<TakenConnection> {
            const auto self = weak.lock();
            return self ? self->takeOver() : nullptr;
        };
    }
    dispatching_ = true;
    // The responder holds a weak reference, so an answer after close does nothing.
    server_.handler()(request, [weak = weak_from_this()](HttpResponse response) {
        if (const auto self = weak.lock()) self->answer(response);
    });
    dispatching_ = false;
    upgrade_.reset();
}

std::unique_ptr<TakenConnection> HttpConnection::takeOver() {
    // A takeover works only while the handler is running, on an open upgrade request.
    if (!upgrade_ || !dispatching_ || !connection_->isOpen()) return nullptr;
    const auto self = shared_from_this();  // forget() drops the server's hold
    std::unique_ptr<TakenConnection> taken = std::move(upgrade_);
    // Bytes already read past the request go to the taker.
    taken->pendingInput = std::move(input_);
    input_.clear();
    taken->place = ConnectionPlace(server_.takenConnections());
    taken->connection = connection_;
    // Detaching the owner stops this object from getting further callbacks from the socket.
    connection_->changeOwner(nullptr);
    connection_ = nullptr;
    answering_ = false;
    deadline_.cancel();
    server_.forget(this);
    return taken;
}

void HttpConnection::answer(const HttpResponse& response) {
    // An answer after a takeover, a close or a second answer is ignored.
    if (!answering_ || !connection_ || !connection_->isOpen()) return;
    connection_->send(formatResponse(response, keepAlive_));
    // A client whose unsent bytes go past the limit is closed at once.
    if (connection_->unsentBytes() > server_.limits().maxUnsentBytes) return close();
    if (!keepAlive_) return closeWhenSent();
    answering_ = false;
    newRequest();
    connection_->resumeReading();
    // An answer given later goes on with requests that came behind the first; one given at
    // once lets the parsing loop that dispatched it go on.
    if (!dispatching_) parseInput();
}

// The answer goes out whole before the connection ends, within the time of a request.
void HttpConnection::closeWhenSent() {
    // The deadline bounds how long the final answer takes to send.
    armDeadline();
    connection_->closeWhenSent([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->close();
    });
}

// The rest of the request is read and dropped until the client, told that the
// connection ends, closes it (or its time is up): closing while its bytes still come
// would reset the connection before the client could read the answer.
void HttpConnection::refuse(unsigned status, std::string_view error) {
    // refused_ makes later bytes be dropped, and answering_ keeps parseInput from running again.
    refused_ = true;
    answering_ = true;
    input_.clear();
    connection_->send(formatResponse({status, "application/json", json::error(error), {}}, false));
    armDeadline();
}

} // namespace nalo::service
