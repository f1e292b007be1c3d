#include "Service/web_chat_socket.h"

#include "Kernel/core/event_log.h"
#include "Kernel/core/talk_server.h"
#include "Platform/shift_jis.h"
#include "Service/web_chat_figures.h"
#include "Service/web_chat_lines.h"
#include "Service/web_chat_visitors.h"

#include <boost/beast/core/buffers_to_string.hpp>

namespace nalo::service {

namespace websocket = boost::beast::websocket;

WebChatSocket::WebChatSocket(TakenConnection taken, std::string key, std::string address, WebChatVisitors& visitors)
    : socket_(std::move(taken.connection), std::move(taken.pendingInput),
              platform::MessageLoop::instance().context().get_executor()),
      upgrade_(std::make_unique<boost::beast::http::request<boost::beast::http::string_body>>(std::move(taken.request))),
      place_(std::move(taken.place)),
      key_(std::move(key)),
      address_(std::move(address)),
      visitors_(visitors),
      visitorsAlive_(visitors.lifeToken()),
      input_(web_chat::kMaxLineBytes) {
    ++webChatFigures.openSockets;
}

WebChatSocket::~WebChatSocket() { --webChatFigures.openSockets; }

void WebChatSocket::start() {
    socket_.read_message_max(web_chat::kMaxLineBytes);
    socket_.auto_fragment(false);
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = std::chrono::seconds(30);
    timeout.idle_timeout = kIdleLimit;
    timeout.keep_alive_pings = true;
    socket_.set_option(timeout);
    // A browser that answers the pings is still there: the session counts it as activity.
    socket_.control_callback([this](websocket::frame_type kind, boost::beast::string_view) {
        if (kind == websocket::frame_type::pong && !finished_) runLine("");
    });
    socket_.next_layer().start();
    socket_.async_accept(*upgrade_, [self = shared_from_this()](const boost::beast::error_code& error) {
        self->accepted(error);
    });
}

void WebChatSocket::accepted(const boost::beast::error_code& error) {
    upgrade_.reset();
    if (error || finished_ || visitorsGone()) return finish();
    open_ = true;
    readNext();
    visitors_.attach(key_, shared_from_this());
    if (!pending_.empty() && !finished_) sendOutput({});
}

void WebChatSocket::readNext() {
    if (finished_) return;
    socket_.async_read(input_, [self = shared_from_this()](const boost::beast::error_code& error, std::size_t) {
        self->received(error);
    });
}

void WebChatSocket::received(const boost::beast::error_code& error) {
    if (error || finished_) return finish();
    const std::string line = boost::beast::buffers_to_string(input_.data());
    input_.consume(input_.size());
    input_.shrink_to_fit();
    runLine(line);
    readNext();
}

void WebChatSocket::runLine(std::string_view line) {
    if (visitorsGone()) return close();
    const std::optional<std::string> output = visitors_.exchange(key_, platform::sjis::fromUtf8(line), address_);
    if (!output) return sendOutput(web_chat::kCloseLine);
    if (!output->empty()) sendOutput(*output);
}

namespace {

// Sockets are served on the one loop thread: they share the scratch of the frames.
std::string framesScratch;
std::string lineScratch;

// A final, unmasked text frame.
void appendTextFrame(std::string_view payload, std::string& out) {
    out += static_cast<char>(0x81);
    const std::size_t size = payload.size();
    if (size < 126) {
        out += static_cast<char>(size);
    } else if (size <= 0xFFFF) {
        out += static_cast<char>(126);
        out += static_cast<char>(size >> 8);
        out += static_cast<char>(size & 0xFF);
    } else {
        out += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xFF);
    }
    out.append(payload);
}

} // namespace

void WebChatSocket::sendOutput(std::string_view output) {
    if (finished_ || closing_) return;
    pending_.append(output);
    if (!open_) return;  // sent once the upgrade is answered
    framesScratch.clear();
    web_chat::forEachBrowserLine(pending_, lineScratch,
                                 [](std::string_view line) { appendTextFrame(line, framesScratch); });
    closing_ = web_chat::endsWithClose(pending_);
    pending_.clear();
    socket_.next_layer().send(framesScratch);
    // A burst must not keep its memory: the visitors' output is mostly short lines.
    constexpr std::size_t kKeptCapacity = 64 * 1024;
    if (framesScratch.capacity() > kKeptCapacity) std::string().swap(framesScratch);
    if (pending_.capacity() > web_chat::kMaxLineBytes) std::string().swap(pending_);
    if (socket_.next_layer().unsentBytes() > kMaxUnsentBytes) return dropStalled();
    if (closing_) closeWhenSent();
}

// Logged as a plain connection that stops reading is; the session stays.
void WebChatSocket::dropStalled() {
    const kernel::TalkSession* session = kernel::server().relaySession(key_);
    kernel::writeEvent(kernel::EventCode::SendStalled, session ? session->userId : std::string(), address_);
    finish();
}

void WebChatSocket::closeWhenSent() {
    socket_.async_close(websocket::close_code::normal,
                        [self = shared_from_this()](const boost::beast::error_code&) { self->finish(); });
}

void WebChatSocket::close() {
    if (finished_) return;
    finished_ = true;
    std::string().swap(pending_);
    socket_.next_layer().close();
}

// The browser went away or the socket failed: the relay session stays for the browser's
// return or the server's idle rules.
void WebChatSocket::finish() {
    if (finished_) return;
    if (!visitorsGone()) visitors_.detach(key_, this);
    close();
}

} // namespace nalo::service
