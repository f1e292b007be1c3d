#pragma once
#include "Platform/tcp_connection.h"

#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace nalo::service {

// A taken-over TcpConnection as the byte stream that Beast's WebSocket runs on: reads are
// served from the input the connection reports, writes are the connection's sends (so
// they never block, and everything written in one turn of the loop goes out together).
// Lives on the loop thread. Every completion is posted, never called inside the call.
class WebChatStream : public platform::ConnectionOwner {
public:
    using executor_type = platform::asio::io_context::executor_type;
    // Input waiting for a read beyond which the connection stops reading.
    static constexpr std::size_t kMaxBufferedInput = 16 * 1024;

    WebChatStream(std::shared_ptr<platform::TcpConnection> connection, std::string pendingInput,
                  executor_type executor);
    ~WebChatStream() override;
    WebChatStream(const WebChatStream&) = delete;
    WebChatStream& operator=(const WebChatStream&) = delete;

    executor_type get_executor() const noexcept { return executor_; }

    // Reports the connection's input to this stream from now on.
    void start();
    // Closes the connection at once; a read that waits ends with operation_aborted.
    void close();
    // Sends what is written so far, then closes; a read that waits ends at once.
    void closeWhenSent();
    bool isOpen() const { return connection_->isOpen() && !lost_; }
    // Written bytes the socket has not taken yet.
    std::size_t unsentBytes() const { return connection_->unsentBytes(); }

    template <class MutableBuffers, class Handler>
    auto async_read_some(const MutableBuffers& buffers, Handler&& handler) {
        return platform::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
            [this](auto&& completion, const MutableBuffers& into) {
                read_ = std::make_unique<PendingReadOf<MutableBuffers, std::decay_t<decltype(completion)>>>(
                    into, std::move(completion));
                serveRead();
            },
            handler, buffers);
    }

    template <class ConstBuffers, class Handler>
    auto async_write_some(const ConstBuffers& buffers, Handler&& handler) {
        return platform::asio::async_initiate<Handler, void(boost::beast::error_code, std::size_t)>(
            [this](auto&& completion, const ConstBuffers& from) {
                boost::beast::error_code error;
                std::size_t written = 0;
                if (!isOpen()) error = platform::asio::error::broken_pipe;
                for (const auto buffer : boost::beast::buffers_range_ref(from)) {
                    if (error) break;
                    connection_->send(std::string_view(static_cast<const char*>(buffer.data()), buffer.size()));
                    written += buffer.size();
                }
                platform::asio::post(executor_, boost::beast::bind_front_handler(std::move(completion), error, written));
            },
            handler, buffers);
    }

    void onReceived(std::string_view bytes) override;
    void onConnectionLost() override;

private:
    class PendingRead {
    public:
        virtual ~PendingRead() = default;
        // Fills the read from `input` (taking what it took) or ends it with `error`.
        virtual void complete(std::string& input, boost::beast::error_code error, executor_type executor) = 0;
    };

    template <class MutableBuffers, class Handler>
    class PendingReadOf final : public PendingRead {
    public:
        PendingReadOf(const MutableBuffers& buffers, Handler handler) : buffers_(buffers), handler_(std::move(handler)) {}
        void complete(std::string& input, boost::beast::error_code error, executor_type executor) override {
            std::size_t taken = 0;
            if (!error) {
                taken = platform::asio::buffer_copy(buffers_, platform::asio::buffer(input));
                input.erase(0, taken);
            }
            platform::asio::post(executor, boost::beast::bind_front_handler(std::move(handler_), error, taken));
        }

    private:
        MutableBuffers buffers_;
        Handler handler_;
    };

    // Completes the waiting read when there is input, or the end.
    void serveRead();
    void endRead(boost::beast::error_code error);

    std::shared_ptr<platform::TcpConnection> connection_;
    std::string input_;
    executor_type executor_;
    std::unique_ptr<PendingRead> read_;
    bool lost_ = false;
    bool paused_ = true;  // a taken-over connection comes paused
};

// What Beast's WebSocket calls to end the stream.
void teardown(boost::beast::role_type role, WebChatStream& stream, boost::beast::error_code& error);
template <class Handler>
void async_teardown(boost::beast::role_type, WebChatStream& stream, Handler&& handler) {
    stream.closeWhenSent();
    platform::asio::post(stream.get_executor(),
                         boost::beast::bind_front_handler(std::forward<Handler>(handler), boost::beast::error_code{}));
}
void beast_close_socket(WebChatStream& stream);

} // namespace nalo::service
