#pragma once
#include "conversation_fixture.h"
#include "http_client.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nalo::systest {

// A blocking WebSocket client of the web-chat endpoint on 127.0.0.1; every wait is bounded.
class WebSocketClient {
public:
    struct Options {
        // Asks for a small receive buffer (SO_RCVBUF, set before connecting) when above 0.
        int receiveBufferBytes = 0;
        std::chrono::milliseconds timeout = std::chrono::seconds(5);
    };
    WebSocketClient(int port, std::string_view key) : WebSocketClient(port, key, Options{}) {}
    WebSocketClient(int port, std::string_view key, Options options);
    ~WebSocketClient();

    // True once the upgrade was answered with 101.
    bool open() const;
    // The status of the answer to the upgrade request (101 when it was accepted).
    int upgradeStatus() const;

    bool sendLine(std::string_view line);
    // The next text message, or nullopt when none comes in time or the socket closed
    // (a timed-out socket is closed).
    std::optional<std::string> readLine();
    // Reads until the server closes the socket; nullopt when it stays open for `limit`.
    std::optional<std::vector<std::string>> readUntilClosed(std::chrono::milliseconds limit);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

// The users of the conversation tests and a server whose web-chat endpoint is up, with
// the requests of the endpoint's contract. Guests may log in.
class WebChatTest : public ConversationTest {
protected:
    WebChatTest();
    // Starts the server and waits for the port it writes to [Monitor] WebChatPort.
    void startWebChatServer();
    int webChatPort() const { return webChatPort_; }
    HttpClient webClient(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        return HttpClient(webChatPort_, {}, timeout);
    }

    // POST of a JSON body.
    static HttpAnswer post(HttpClient& client, std::string_view path, const nlohmann::json& body);
    // The key of a login that must succeed ("" and a test failure otherwise).
    std::string logIn(std::string_view user, std::string_view password);
    std::string logInGuest(std::string_view name);
    // The lines of a send or a poll that must answer 200.
    static std::vector<std::string> send(HttpClient& client, std::string_view key, std::string_view line);
    static std::vector<std::string> poll(HttpClient& client, std::string_view key);
    // The lines of an answer's {"lines": [...]}; empty when it has none.
    static std::vector<std::string> linesOf(const HttpAnswer& answer);
    // The value of a figure of /metrics (without labels); -1 when it is missing.
    double figure(std::string_view name) const;

private:
    int webChatPort_ = 0;
};

} // namespace nalo::systest
