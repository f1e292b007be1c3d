/*
 * Fetches one page over plain HTTP with libcurl and returns its body, or an empty string on any
 * failure: a non-http URL, a handle or header list that cannot be made, a transfer error or
 * abandonment, or a status other than 200. Global initialisation runs once through a
 * function-local static, and each fetch builds and frees its own easy handle. setRequest wires the
 * body buffer and the optional abandon flag into the handle before the transfer runs.
 */
#include "Kernel/agent/web_fetch.h"
#include "Kernel/agent/web_fetch_options.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace nalo::kernel {
namespace {

constexpr std::chrono::milliseconds kConnectTimeout{5'000};
constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; Korvane)";

void initialiseCurlOnce() {
    // A function-local static is initialised once even under concurrent first calls; its result is
    // not checked.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlEasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Only URLs that split into scheme, server and path with the scheme http are fetched.
bool isHttpUrl(const std::string& url) {
    std::unique_ptr<CURLU, CurlUrlFree> parsed(curl_url());
    // A URL libcurl cannot parse is refused before any handle is made, and an https URL is refused
    // by the scheme test below.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
    bool http = std::string_view(scheme) == "http";
    curl_free(scheme);
    return http;
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

int abandonWhenAsked(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero return makes libcurl abort the transfer, so perform fails and the fetch returns
    // empty.
    return static_cast<const std::atomic<bool>*>(abandon)->load() ? 1 : 0;
}

void setRequest(CURL* handle, const std::string& url, const WebFetchOptions& options, curl_slist* headers,
                std::string& body) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle, CURLOPT_PORT, options.port);
    // An empty proxy string makes libcurl use no proxy, including one set in the environment.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    // The connect stage gets at most 5 seconds: a 2-second timeout gives 2 seconds to connect, a
    // 30-second one gives 5.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(options.timeout, kConnectTimeout).count()));
    // Time-outs must not rely on signals: fetches run on several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    if (options.abandon) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, abandonWhenAsked);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.abandon));
    }
}

} // namespace

void prepareWebFetches() { initialiseCurlOnce(); }

std::string fetchWebPage(std::string_view url) { return fetchWebPage(url, WebFetchOptions{}); }

std::string fetchWebPage(std::string_view url, const WebFetchOptions& options) {
    initialiseCurlOnce();
    std::string target(url);
    if (!isHttpUrl(target)) return {};
    std::unique_ptr<CURL, CurlEasyFree> handle(curl_easy_init());
    if (!handle) return {};
    curl_slist* headerList = curl_slist_append(nullptr, "Cache-Control: no-cache");
    std::unique_ptr<curl_slist, CurlListFree> headers(headerList);
    // The unique_ptr owns the first node; appending to a non-empty list returns that same list, so
    // the second node is freed with it.
    if (headerList == nullptr || curl_slist_append(headerList, "Pragma: no-cache") == nullptr) return {};

    std::string body;
    setRequest(handle.get(), target, options, headers.get(), body);
    long status = 0;
    // Redirects (301, 302, 303), 401 and every other status but 200 give no page.
    if (curl_easy_perform(handle.get()) != CURLE_OK ||
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
        return {};
    }
    // The body is cut at its first NUL byte, so callers get only the text before it.
    if (std::size_t zero = body.find('\0'); zero != std::string::npos) body.resize(zero);
    return body;
}

} // namespace nalo::kernel
