#include "Kernel/agent/web_fetch.h"
#include "Kernel/agent/web_fetch_options.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace nalo::kernel;

namespace {

// A one-connection-at-a-time HTTP server on 127.0.0.1. `answer` gives the whole
// response to a request, or nullopt to hold the connection open without a word.
class TinyHttpServer {
public:
    using Answer = std::function<std::optional<std::string>(const std::string& request)>;

    // nullptr when the port cannot be bound (port 0: any free port).
    static std::unique_ptr<TinyHttpServer> start(std::uint16_t port, Answer answer) {
        int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(socket, 8) != 0 ||
            getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(socket);
            return nullptr;
        }
        return std::unique_ptr<TinyHttpServer>(new TinyHttpServer(socket, ntohs(address.sin_port), std::move(answer)));
    }

    ~TinyHttpServer() {
        stopping_ = true;
        thread_.join();
        for (int held : held_) close(held);
        close(listener_);
    }

    std::uint16_t port() const { return port_; }
    int connections() const { return connections_; }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    TinyHttpServer(int listener, std::uint16_t port, Answer answer)
        : listener_(listener), port_(port), answer_(std::move(answer)), thread_([this] { run(); }) {}

    bool readable(int socket) {
        pollfd wanted{socket, POLLIN, 0};
        return poll(&wanted, 1, 20) > 0;
    }

    void run() {
        while (!stopping_) {
            if (!readable(listener_)) continue;
            int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            ++connections_;
            serve(connection);
        }
    }

    void serve(int connection) {
        std::string request = readRequest(connection);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        std::optional<std::string> response = answer_(request);
        if (!response) {
            held_.push_back(connection);
            return;
        }
        for (std::size_t sent = 0; sent < response->size();) {
            ssize_t written = send(connection, response->data() + sent, response->size() - sent, MSG_NOSIGNAL);
            if (written <= 0) break;
            sent += static_cast<std::size_t>(written);
        }
        shutdown(connection, SHUT_WR);
        char rest[256];
        while (!stopping_ && readable(connection) && recv(connection, rest, sizeof rest, 0) > 0) {
        }
        close(connection);
    }

    std::string readRequest(int connection) {
        std::string request;
        char buffer[1024];
        while (!stopping_ && request.find("\r\n\r\n") == std::string::npos) {
            if (!readable(connection)) continue;
            ssize_t received = recv(connection, buffer, sizeof buffer, 0);
            if (received <= 0) break;
            request.append(buffer, static_cast<std::size_t>(received));
        }
        return request;
    }

    int listener_;
    std::uint16_t port_;
    Answer answer_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<int> held_;
    std::thread thread_;
};

std::string response(int status, std::string_view body, std::string_view headers = "") {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

std::string pathOf(const std::string& request) {
    std::size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

std::string longPage() {
    std::string page;
    for (int i = 0; page.size() < 50'000; ++i) page += "line " + std::to_string(i) + "\n";
    return page;
}

// Pages by path: /ok, /long, /zero, /empty, and /status/N answering status N with a
// redirect to /ok.
std::optional<std::string> site(const std::string& request) {
    const std::string path = pathOf(request);
    if (path == "/ok" || path == "/ok?x=1") return response(200, "fine");
    if (path == "/long") return response(200, longPage());
    if (path == "/zero") return response(200, std::string("before\0after", 12));
    if (path == "/empty") return response(200, "");
    if (path.starts_with("/status/")) return response(std::atoi(path.c_str() + 8), "not the page", "Location: /ok\r\n");
    return response(404, "no such page");
}

class WebFetch : public ::testing::Test {
protected:
    void SetUp() override {
        server = TinyHttpServer::start(0, site);
        ASSERT_NE(server, nullptr);
        options.port = server->port();
        options.timeout = std::chrono::seconds(5);
    }

    std::string fetch(const std::string& path) { return fetchWebPage("http://127.0.0.1" + path, options); }

    std::unique_ptr<TinyHttpServer> server;
    WebFetchOptions options;
};

} // namespace

TEST_F(WebFetch, PagesComeBackWhole) {
    EXPECT_EQ(fetch("/ok"), "fine");
    EXPECT_EQ(fetch("/long"), longPage());
    EXPECT_EQ(fetch("/empty"), "");
}

TEST_F(WebFetch, BodyEndsAtItsFirstZeroByte) { EXPECT_EQ(fetch("/zero"), "before"); }

TEST_F(WebFetch, EveryStatusButOkGivesNothing) {
    for (int status : {201, 204, 301, 302, 303, 307, 401, 403, 404, 500}) {
        EXPECT_EQ(fetch("/status/" + std::to_string(status)), "") << status;
    }
    // The redirects were never followed.
    for (const std::string& request : server->requests()) EXPECT_NE(pathOf(request), "/ok");
}

TEST_F(WebFetch, RequestAsksForAFreshCopy) {
    ASSERT_EQ(fetch("/ok?x=1"), "fine");
    ASSERT_EQ(server->requests().size(), 1u);
    const std::string request = server->requests().front();
    EXPECT_TRUE(request.starts_with("GET /ok?x=1 HTTP/1.1\r\n")) << request;
    for (const char* header :
         {"\r\nUser-Agent: Mozilla/4.0 (compatible; Korvane)\r\n", "\r\nCache-Control: no-cache\r\n", "\r\nPragma: no-cache\r\n"}) {
        EXPECT_NE(request.find(header), std::string::npos) << header << " in " << request;
    }
}

TEST_F(WebFetch, PortOfTheUrlIsIgnored) {
    EXPECT_EQ(fetchWebPage("http://127.0.0.1:1/ok", options), "fine");
}

TEST_F(WebFetch, ProxySettingsOfTheEnvironmentAreIgnored) {
    ::setenv("http_proxy", "http://127.0.0.1:1/", 1);
    ::setenv("HTTP_PROXY", "http://127.0.0.1:1/", 1);
    const std::string page = fetch("/ok");
    ::unsetenv("http_proxy");
    ::unsetenv("HTTP_PROXY");
    EXPECT_EQ(page, "fine");
}

TEST_F(WebFetch, OnlyHttpUrlsAreFetched) {
    for (const char* url : {"https://127.0.0.1/ok", "ftp://127.0.0.1/ok", "file:///etc/hostname", "127.0.0.1/ok",
                            "", "http://"}) {
        EXPECT_EQ(fetchWebPage(url, options), "") << url;
    }
    EXPECT_EQ(server->connections(), 0);
    EXPECT_EQ(fetchWebPage("HTTP://127.0.0.1/ok", options), "fine");
}

TEST(WebFetchTimeOut, SilentServerGivesNothing) {
    auto silent = TinyHttpServer::start(0, [](const std::string&) { return std::nullopt; });
    ASSERT_NE(silent, nullptr);
    WebFetchOptions options;
    options.port = silent->port();
    options.timeout = std::chrono::seconds(1);
    EXPECT_EQ(fetchWebPage("http://127.0.0.1/ok", options), "");
    EXPECT_EQ(silent->connections(), 1);
}

TEST(WebFetchOnPort80, UrlNamingAnotherPortStillGoesToPort80) {
    auto server = TinyHttpServer::start(80, site);
    if (!server) GTEST_SKIP() << "port 80 on 127.0.0.1 cannot be bound here (not root, or in use)";
    EXPECT_EQ(fetchWebPage("http://127.0.0.1:8080/ok"), "fine");
    EXPECT_EQ(fetchWebPage("http://127.0.0.1/long"), longPage());
}
