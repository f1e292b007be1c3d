#pragma once
#include "Service/http_takeover.h"
#include "Service/web_chat_stream.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace nalo::service {

class WebChatVisitors;

// One visitor's WebSocket: each text message from the browser is a command line for the
// relay session, each one to it a line of the session's output. A browser that does not
// read is dropped once its unsent output passes kMaxUnsentBytes; the relay session goes on
// (the browser may come back with the key).
class WebChatSocket : public std::enable_shared_from_this<WebChatSocket> {
public:
    static constexpr std::size_t kMaxUnsentBytes = 256 * 1024;
    static constexpr std::size_t kMaxLineBytes = 4096;
    // Silence after which the browser is pinged; as long again without an answer ends it.
    static constexpr std::chrono::seconds kIdleLimit{60};

    WebChatSocket(TakenConnection taken, std::string key, std::string address, WebChatVisitors& visitors);
    ~WebChatSocket();
    WebChatSocket(const WebChatSocket&) = delete;
    WebChatSocket& operator=(const WebChatSocket&) = delete;

    // Answers the upgrade request; once open the socket serves the session.
    void start();
    // Sends the lines of a relay session's output (Shift_JIS); after "#close" the socket
    // closes once they are out.
    void sendOutput(std::string_view output);
    // Closes the connection at once.
    void close();
    const std::string& address() const { return address_; }

private:
    void accepted(const boost::beast::error_code& error);
    void readNext();
    void received(const boost::beast::error_code& error);
    void runLine(std::string_view line);
    void writeNext();
    void written(const boost::beast::error_code& error);
    void finish();
    bool visitorsGone() const { return visitorsAlive_.expired(); }

    boost::beast::websocket::stream<WebChatStream, false> socket_;
    boost::beast::http::request<boost::beast::http::string_body> upgrade_;
    ConnectionPlace place_;
    std::string key_;
    std::string address_;
    WebChatVisitors& visitors_;
    std::weak_ptr<int> visitorsAlive_;
    boost::beast::flat_buffer input_;
    std::deque<std::string> outgoing_;  // UTF-8 lines; the front one is being written
    std::size_t outgoingBytes_ = 0;
    bool open_ = false;
    bool writing_ = false;
    bool closeWhenSent_ = false;
    bool finished_ = false;
};

} // namespace nalo::service
