/*
 * Gets what a web-chat client needs before its WebSocket. The endpoint's port is polled every 20
 * ms from the work space's [Monitor] WebChatPort setting until it is positive or the limit passes.
 * The session key comes from one blocking HTTP POST of a JSON user and password, with the answer
 * read by Beast. Any failure, from connecting to parsing, gives nullopt.
 */
#include "web_chat_login.h"

#include "automation_pool.h"
#include "line_loop.h"

#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>

#include <cstdlib>
#include <thread>

namespace nalo::bench {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

std::optional<sockaddr_in> readWebChatAddress(const std::filesystem::path& workSpace, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const int port = std::atoi(settingOf(workSpace, "Monitor", "WebChatPort").c_str());
        if (port > 0) return loopbackAddress(port);
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<std::string> webChatLogin(const sockaddr_in& address, std::string_view user, std::string_view password) {
    try {
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        // sockaddr_in holds the address and port in network byte order, while asio takes them in
        // host order.
        socket.connect({asio::ip::address_v4(ntohl(address.sin_addr.s_addr)), ntohs(address.sin_port)});
        const std::string body = nlohmann::json{{"user", user}, {"password", password}}.dump();
        const std::string request = "POST /chat/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                    "Connection: close\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        asio::write(socket, asio::buffer(request));
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(socket, buffer, response);
        if (response.result() != http::status::ok) return std::nullopt;
        // Parsing without exceptions yields a discarded value on bad JSON, which fails is_object
        // below; an answer without a string key fails too.
        const nlohmann::json answer = nlohmann::json::parse(response.body(), nullptr, false);
        if (!answer.is_object() || !answer.contains("key") || !answer["key"].is_string()) return std::nullopt;
        return answer["key"].get<std::string>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace nalo::bench
