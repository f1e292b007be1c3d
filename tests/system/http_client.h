#pragma once
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nalo::systest {

// An answer of the automation endpoint.
struct HttpAnswer {
    int status = 0;  // 0: no answer (the connection failed or closed first)
    std::string contentType;
    std::string allow;
    bool keepAlive = true;
    std::string body;
    // The body as JSON; null when it is not JSON.
    nlohmann::json json() const;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A blocking HTTP/1.1 client on one keep-alive connection to 127.0.0.1; every wait is
// bounded by the timeout.
class HttpClient {
public:
    explicit HttpClient(int port, std::string token = {},
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~HttpClient();
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    bool connected() const;

    // A request with the given header fields; `Authorization: Bearer <token>` is added
    // when the client has a token.
    HttpAnswer request(std::string_view method, std::string_view target, std::string_view body = {},
                       const HttpHeaders& headers = {});
    // POST /ZURUV/<method> with the arguments as the JSON body.
    HttpAnswer call(std::string_view method, const nlohmann::json& arguments = nlohmann::json::object());
    // The "result" of a call that must succeed (a test failure otherwise).
    nlohmann::json result(std::string_view method, const nlohmann::json& arguments = nlohmann::json::object());

    // Bytes as they are, and the next answer read after them.
    bool sendRaw(std::string_view bytes);
    HttpAnswer readAnswer();
    // True when the server closes the connection within `limit` (what it sent first is
    // skipped); false leaves the connection open.
    bool closedByServer(std::chrono::milliseconds limit);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::string token_;
};

} // namespace nalo::systest
