/*
 * Tests `fetchWebPage` against a `TinyHttpServer` on loopback. The port comes from `options.port`,
 * whatever port the URL names. A page comes back only with status 200, cut at its first zero byte.
 * Other statuses, schemes other than http, an abandon flag that is set, and a server silent past
 * the time-out all give an empty string. The fixture starts one server per test on a free port
 * with a 5 second time-out.
 */
#include "Kernel/agent/web_fetch.h"
#include "Kernel/agent/web_fetch_options.h"
#include "tiny_http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

using namespace nalo::kernel;
using nalo::kernel::testing::TinyHttpServer;

namespace {

// Builds a full response with an exact Content-Length and Connection: close. Each line in
// `headers` must end in CRLF, since the blank line follows straight after.
std::string response(int status, std::string_view body, std::string_view headers = "") {
    return "HTTP/1.1 " + std::to_string(status) + " Status\r\nConnection: close\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

// Takes the text between the first two spaces of the request line: "GET /ok?x=1 HTTP/1.1" gives
// "/ok?x=1".
std::string pathOf(const std::string& request) {
    std::size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

// Lines are added until the page reaches 50,000 bytes, so the body arrives over many reads.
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
    // The length 12 keeps the zero byte and "after" in the body, which a plain C string would cut
    // off.
    if (path == "/zero") return response(200, std::string("before\0after", 12));
    if (path == "/empty") return response(200, "");
    // The status is read from after the 8 characters of "/status/", and each such answer carries a
    // redirect to /ok.
    if (path.starts_with("/status/")) return response(std::atoi(path.c_str() + 8), "not the page", "Location: /ok\r\n");
    return response(404, "no such page");
}

class WebFetch : public ::testing::Test {
protected:
    void SetUp() override {
        // `site` serves every request, and a failed bind ends the test at once through ASSERT.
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

// With the abandon flag set before the call, even a page the server would send gives an empty
// string. The same options fetch normally once the flag is cleared.
TEST_F(WebFetch, AbandonedFetchGivesNothing) {
    std::atomic<bool> abandon{true};
    options.abandon = &abandon;
    EXPECT_EQ(fetch("/long"), "");
    abandon = false;
    EXPECT_EQ(fetch("/ok"), "fine");
}

TEST_F(WebFetch, BodyEndsAtItsFirstZeroByte) { EXPECT_EQ(fetch("/zero"), "before"); }

// Each status, redirects included, gives an empty body.
TEST_F(WebFetch, EveryStatusButOkGivesNothing) {
    for (int status : {201, 204, 301, 302, 303, 307, 401, 403, 404, 500}) {
        EXPECT_EQ(fetch("/status/" + std::to_string(status)), "") << status;
    }
    // The redirects were never followed.
    for (const std::string& request : server->requests()) EXPECT_NE(pathOf(request), "/ok");
}

// The query string stays in the request line, and the request carries the listed User-Agent plus
// both no-cache headers.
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

// Port 1 in the URL is ignored, and the fetch goes to the server's port from `options`.
TEST_F(WebFetch, PortOfTheUrlIsIgnored) {
    EXPECT_EQ(fetchWebPage("http://127.0.0.1:1/ok", options), "fine");
}

// Proxy variables pointing at port 1 would make the fetch fail if they were used. The page still
// comes back, and they are unset before checking.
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

// The server accepts once and holds the connection without answering, so the 1 second time-out
// ends the fetch empty.
TEST(WebFetchTimeOut, SilentServerGivesNothing) {
    auto silent = TinyHttpServer::start(0, [](const std::string&) { return std::nullopt; });
    ASSERT_NE(silent, nullptr);
    WebFetchOptions options;
    options.port = silent->port();
    options.timeout = std::chrono::seconds(1);
    EXPECT_EQ(fetchWebPage("http://127.0.0.1/ok", options), "");
    EXPECT_EQ(silent->connections(), 1);
}

// With default options the fetch goes to port 80 even when the URL names 8080. The test is skipped
// where port 80 on loopback cannot be bound.
TEST(WebFetchOnPort80, UrlNamingAnotherPortStillGoesToPort80) {
    auto server = TinyHttpServer::start(80, site);
    if (!server) GTEST_SKIP() << "port 80 on 127.0.0.1 cannot be bound here (not root, or in use)";
    EXPECT_EQ(fetchWebPage("http://127.0.0.1:8080/ok"), "fine");
    EXPECT_EQ(fetchWebPage("http://127.0.0.1/long"), longPage());
}
