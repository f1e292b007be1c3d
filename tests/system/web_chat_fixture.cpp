/*
 * Drives the web-chat endpoint from tests in three ways: a WebSocket client, JSON posts to
 * /chat/login and /chat/send, and GET /chat/poll, plus reading one figure from the automation
 * port's /metrics. WebSocketClient keeps its socket in a Connection whose run() carries a single
 * asynchronous step to its end on a private io_context under a deadline; a failed read clears
 * open, after which reads return at once. WebChatTest clears [Monitor] WebChatPort, starts the
 * server and waits for the port to be written back before any request. logIn and logInGuest return
 * the session key that send, poll and the WebSocket target need.
 */
#include "web_chat_fixture.h"

#include "wait.h"

#include <Platform/asio.h>
#include <Platform/ini.h>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <sstream>

namespace nalo::systest {

namespace asio = nalo::platform::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// Every step is an asynchronous operation run to its end on the client's own context
// with a deadline, so that no wait can hang a test.
struct WebSocketClient::Connection {
    asio::io_context context;
    websocket::stream<beast::tcp_stream> socket{context};
    websocket::response_type upgradeAnswer;
    beast::flat_buffer buffer;
    std::chrono::milliseconds timeout{};
    bool open = false;

    template <class Start>
    boost::system::error_code run(Start start, std::chrono::milliseconds limit) {
        // The handler overwrites this with the step's own error; in_progress remains only if run()
        // came back before the handler ran.
        boost::system::error_code result = asio::error::in_progress;
        // Bounds the pending step on the TCP layer: once limit passes it fails with
        // beast::error::timeout, which readUntilClosed tells apart from a close.
        beast::get_lowest_layer(socket).expires_after(limit);
        start([&result](const boost::system::error_code& error, auto&&...) { result = error; });
        // A context whose run() has already returned stays stopped, so without restart every step
        // after the first would return at once without doing anything.
        context.restart();
        context.run();
        return result;
    }
};

WebSocketClient::WebSocketClient(int port, std::string_view key, Options options)
    : connection_(std::make_unique<Connection>()) {
    Connection& c = *connection_;
    c.timeout = options.timeout;
    auto& tcp = beast::get_lowest_layer(c.socket);
    boost::system::error_code error;
    tcp.socket().open(asio::ip::tcp::v4(), error);
    // Set before connecting so it applies from the start of the connection; zero or less keeps the
    // system's size.
    if (options.receiveBufferBytes > 0)
        tcp.socket().set_option(asio::socket_base::receive_buffer_size(options.receiveBufferBytes), error);
    const asio::ip::tcp::endpoint server(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port));
    // A refused or timed-out connect leaves open false and skips the upgrade.
    if (c.run([&](auto handler) { tcp.async_connect(server, handler); }, c.timeout)) return;
    const std::string target = "/chat/ws?key=" + std::string(key);
    // upgradeAnswer is kept even when the handshake fails, so upgradeStatus can report what the
    // server answered to a bad key.
    c.open = !c.run([&](auto handler) { c.socket.async_handshake(c.upgradeAnswer, "127.0.0.1", target, handler); },
                    c.timeout);
}

WebSocketClient::~WebSocketClient() = default;

bool WebSocketClient::open() const { return connection_->open; }
int WebSocketClient::upgradeStatus() const { return connection_->upgradeAnswer.result_int(); }

bool WebSocketClient::sendLine(std::string_view line) {
    Connection& c = *connection_;
    if (!c.open) return false;
    c.socket.text(true);
    return !c.run([&](auto handler) { c.socket.async_write(asio::buffer(line.data(), line.size()), handler); },
                  c.timeout);
}

std::optional<std::string> WebSocketClient::readLine() {
    Connection& c = *connection_;
    if (!c.open) return std::nullopt;
    // async_read appends to the buffer, so the previous message must go first or it would be
    // returned again.
    c.buffer.clear();
    // Any error, a timeout included, counts as closed: later reads and sends return without
    // touching the socket.
    if (c.run([&](auto handler) { c.socket.async_read(c.buffer, handler); }, c.timeout)) {
        c.open = false;
        return std::nullopt;
    }
    return beast::buffers_to_string(c.buffer.data());
}

std::optional<std::vector<std::string>> WebSocketClient::readUntilClosed(std::chrono::milliseconds limit) {
    Connection& c = *connection_;
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (c.open) {
        // The time left is worked out again before each read so that the whole call keeps to
        // limit: with 1000 ms and a first read taking 300 ms, the next read gets 700 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        c.buffer.clear();
        const auto error = c.run([&](auto handler) { c.socket.async_read(c.buffer, handler); }, left);
        // A timeout means the server never closed in time, so nullopt is returned and open stays
        // true; any other error ends the loop with the messages read so far.
        if (error == beast::error::timeout) return std::nullopt;
        if (error) {
            c.open = false;
            break;
        }
        lines.push_back(beast::buffers_to_string(c.buffer.data()));
    }
    return lines;
}

WebChatTest::WebChatTest() { workSpace.setSetting("SeverInfo", "AdminAnonymous", 1); }

void WebChatTest::startWebChatServer() {
    workSpace.setSetting("Monitor", "WebChatPort", "");
    ASSERT_NO_FATAL_FAILURE(startServer());
    // Its result is ignored: ASSERT_GT below reports the failure together with the server's
    // output.
    waitUntil([&] {
        webChatPort_ = platform::ini::parseLeadingInt(workSpace.setting("Monitor", "WebChatPort").value_or(""));
        return webChatPort_ > 0;
    });
    ASSERT_GT(webChatPort_, 0) << "no [Monitor] WebChatPort; the server's output:\n" << server.output();
}

HttpAnswer WebChatTest::post(HttpClient& client, std::string_view path, const nlohmann::json& body) {
    return client.request("POST", path, body.dump(), {{"Content-Type", "application/json"}});
}

std::string WebChatTest::logIn(std::string_view user, std::string_view password) {
    HttpClient client = webClient();
    const HttpAnswer answer = post(client, "/chat/login", {{"user", user}, {"password", password}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    const nlohmann::json body = answer.json();
    // An empty key stands for a failed login; the status failure is already recorded above.
    return body.is_object() && body.contains("key") ? body["key"].get<std::string>() : "";
}

std::string WebChatTest::logInGuest(std::string_view name) {
    HttpClient client = webClient();
    const HttpAnswer answer = post(client, "/chat/login", {{"guest", name}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    const nlohmann::json body = answer.json();
    return body.is_object() && body.contains("key") ? body["key"].get<std::string>() : "";
}

std::vector<std::string> WebChatTest::linesOf(const HttpAnswer& answer) {
    const nlohmann::json body = answer.json();
    if (!body.is_object() || !body.contains("lines")) return {};
    return body["lines"].get<std::vector<std::string>>();
}

std::vector<std::string> WebChatTest::send(HttpClient& client, std::string_view key, std::string_view line) {
    const HttpAnswer answer = post(client, "/chat/send", {{"key", key}, {"line", line}});
    EXPECT_EQ(answer.status, 200) << line << ": " << answer.body;
    return linesOf(answer);
}

std::vector<std::string> WebChatTest::poll(HttpClient& client, std::string_view key) {
    const HttpAnswer answer = client.request("GET", "/chat/poll?key=" + std::string(key));
    EXPECT_EQ(answer.status, 200) << answer.body;
    return linesOf(answer);
}

double WebChatTest::figure(std::string_view name) const {
    HttpClient client(waitForAutomationPort());
    std::istringstream text(client.request("GET", "/metrics").body);
    for (std::string line; std::getline(text, line);) {
        // The name must be followed by a space, so a name that is only the start of a longer one
        // does not match: "calls" finds "calls 3" and yields 3 but skips "calls_total 9". -1 means
        // the figure was not listed.
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ' ')
            return std::stod(line.substr(name.size() + 1));
    }
    return -1;
}

} // namespace nalo::systest
