/*
 * Runs Beast's WebSocket on a taken-over TcpConnection: received bytes collect in input_ and serve
 * the single pending read, with reading paused above kMaxBufferedInput and resumed once half
 * drained. Losing or closing the connection ends a waiting read with eof or operation_aborted.
 * teardown and beast_close_socket route Beast's shutdown to closeWhenSent and close.
 */
#include "Service/web_chat_stream.h"

namespace nalo::service {

WebChatStream::WebChatStream(std::shared_ptr<platform::TcpConnection> connection, std::string pendingInput,
                             executor_type executor)
    : connection_(std::move(connection)), input_(std::move(pendingInput)), executor_(executor) {}

WebChatStream::~WebChatStream() { connection_->close(); }

void WebChatStream::start() {
    // Takes the callbacks before resuming, so bytes arriving afterwards reach onReceived; input
    // handed over earlier is already in input_.
    connection_->changeOwner(this);
    paused_ = false;
    connection_->resumeReading();
}

void WebChatStream::close() {
    connection_->close();
    lost_ = true;
    endRead(platform::asio::error::operation_aborted);
}

void WebChatStream::closeWhenSent() {
    if (!isOpen()) return;
    lost_ = true;
    connection_->closeWhenSent([] {});
    endRead(platform::asio::error::operation_aborted);
}

void WebChatStream::onReceived(std::string_view bytes) {
    input_.append(bytes);
    if (input_.size() > kMaxBufferedInput && !paused_) {
        paused_ = true;
        connection_->pauseReading();
    }
    serveRead();
}

void WebChatStream::onConnectionLost() {
    lost_ = true;
    serveRead();
}

void WebChatStream::serveRead() {
    if (!read_) return;
    if (input_.empty()) {
        if (lost_) endRead(platform::asio::error::eof);
        return;
    }
    // Taken out of read_ before completing, so read_ is empty for the next async_read_some.
    const std::unique_ptr<PendingRead> read = std::move(read_);
    read->complete(input_, {}, executor_);
    // Resumes only at half the limit, e.g. at 8 KiB or less after pausing above 16 KiB, so reading
    // does not toggle on every small read.
    if (paused_ && !lost_ && input_.size() <= kMaxBufferedInput / 2) {
        paused_ = false;
        connection_->resumeReading();
    }
}

void WebChatStream::endRead(boost::beast::error_code error) {
    if (!read_) return;
    const std::unique_ptr<PendingRead> read = std::move(read_);
    std::string none;
    read->complete(none, error, executor_);
}

void teardown(boost::beast::role_type, WebChatStream& stream, boost::beast::error_code& error) {
    stream.closeWhenSent();
    error = {};
}

void beast_close_socket(WebChatStream& stream) { stream.close(); }

} // namespace nalo::service
