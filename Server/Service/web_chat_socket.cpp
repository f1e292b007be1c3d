/*
 * Carries a relay session's lines over a WebSocket taken over from an HTTP connection. start sets
 * limits and timeouts and accepts the stored upgrade request; accepted starts the read loop and
 * attaches the socket to the visitors table. Each message read runs as one command line, and its
 * output is queued. Output goes out one text frame per line through writeNext and written, and a
 * session-end line closes the socket once the queue drains. Every async handler holds a
 * shared_ptr, and finish and close run once, guarded by finished_.
 */
#include "Service/web_chat_socket.h"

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
      upgrade_(std::move(taken.request)),
      place_(std::move(taken.place)),
      key_(std::move(key)),
      address_(std::move(address)),
      visitors_(visitors),
      visitorsAlive_(visitors.lifeToken()),
      input_(kMaxLineBytes) {
    // Counted here and uncounted in the destructor, so the gauge follows the object's lifetime,
    // handshake included.
    ++webChatFigures.openSockets;
}

WebChatSocket::~WebChatSocket() { --webChatFigures.openSockets; }

void WebChatSocket::start() {
    socket_.read_message_max(kMaxLineBytes);
    socket_.auto_fragment(false);
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = std::chrono::seconds(30);
    timeout.idle_timeout = kIdleLimit;
    timeout.keep_alive_pings = true;
    socket_.set_option(timeout);
    // A browser that answers the pings is still there: the session counts it as activity.
    socket_.control_callback([this](websocket::frame_type kind, boost::beast::string_view) {
        // Each pong runs an empty line through the session; after the socket is finished it does
        // nothing.
        if (kind == websocket::frame_type::pong && !finished_) runLine("");
    });
    socket_.next_layer().start();
    // The upgrade request the HTTP server already read is handed to the handshake.
    socket_.async_accept(upgrade_, [self = shared_from_this()](const boost::beast::error_code& error) {
        self->accepted(error);
    });
}

void WebChatSocket::accepted(const boost::beast::error_code& error) {
    // The upgrade request is not needed once the handshake is over.
    upgrade_ = {};
    // A failed handshake, an earlier finish or a destroyed visitors table ends the socket without
    // attaching it.
    if (error || finished_ || visitorsGone()) return finish();
    open_ = true;
    readNext();
    visitors_.attach(key_, shared_from_this());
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
    // Frees the buffer's memory after each message, so one long line does not keep its allocation.
    input_.shrink_to_fit();
    runLine(line);
    readNext();
}

void WebChatSocket::runLine(std::string_view line) {
    if (visitorsGone()) return close();
    const std::optional<std::string> output = visitors_.exchange(key_, platform::sjis::fromUtf8(line), address_);
    // nullopt means the key no longer names a session; the queued close line makes writeNext close
    // the socket after the output before it.
    if (!output) return sendOutput(web_chat::kCloseLine);
    if (!output->empty()) sendOutput(*output);
}

void WebChatSocket::sendOutput(std::string_view output) {
    // Nothing more is queued once a close line is queued or the socket is finished.
    if (finished_ || closeWhenSent_) return;
    for (std::string& line : web_chat::browserLines(output)) {
        outgoingBytes_ += line.size();
        outgoing_.push_back(std::move(line));
    }
    closeWhenSent_ = web_chat::endsWithClose(output);
    // Queued text plus the connection's unsent bytes above kMaxUnsentBytes ends the socket instead
    // of buffering more for a slow reader.
    if (outgoingBytes_ + socket_.next_layer().unsentBytes() > kMaxUnsentBytes) return finish();
    // One write at a time; written starts the next.
    if (!writing_) writeNext();
}

void WebChatSocket::writeNext() {
    if (finished_ || !open_) return;
    if (outgoing_.empty()) {
        // With the queue empty and a close line sent, a normal close frame goes out and finish
        // follows whatever its result.
        if (!closeWhenSent_) return;
        writing_ = true;
        socket_.async_close(websocket::close_code::normal,
                            [self = shared_from_this()](const boost::beast::error_code&) { self->finish(); });
        return;
    }
    writing_ = true;
    socket_.text(true);
    socket_.async_write(platform::asio::buffer(outgoing_.front()),
                        [self = shared_from_this()](const boost::beast::error_code& error, std::size_t) {
                            self->written(error);
                        });
}

void WebChatSocket::written(const boost::beast::error_code& error) {
    writing_ = false;
    if (error || finished_) return finish();
    // The front line stays queued until its write completes, because the write's buffer points
    // into it.
    outgoingBytes_ -= outgoing_.front().size();
    outgoing_.pop_front();
    if (outgoingBytes_ + socket_.next_layer().unsentBytes() > kMaxUnsentBytes) return finish();
    writeNext();
}

void WebChatSocket::close() {
    if (finished_) return;
    finished_ = true;
    outgoing_.clear();
    outgoingBytes_ = 0;
    // Closes the connection under the WebSocket directly, with no close frame; queued output is
    // dropped.
    socket_.next_layer().close();
}

// The browser went away or the socket failed: the relay session stays for the browser's
// return or the server's idle rules.
void WebChatSocket::finish() {
    if (finished_) return;
    // The visitors table is called only while it still exists.
    if (!visitorsGone()) visitors_.detach(key_, this);
    close();
}

} // namespace nalo::service
