#include "Cgi/cgi_request.h"

#include "Platform/hex.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace nalo::cgi {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The body of a POST: CONTENT_LENGTH bytes of standard input; nothing when the length is
// missing, malformed or beyond `maxBody`.
std::string readBody(std::size_t maxBody) {
    const std::string text = environment("CONTENT_LENGTH");
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || length > maxBody) return {};
    std::string body(length, '\0');
    body.resize(std::fread(body.data(), 1, length, stdin));
    return body;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The text up to `separator` (all of it when there is none); `rest` moves past it.
std::string_view takeUntil(std::string_view& rest, char separator) {
    const std::size_t at = rest.find(separator);
    const std::string_view piece = rest.substr(0, at);
    rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
    return piece;
}

} // namespace

std::string decodeFormText(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%' && i + 2 < text.size() && platform::hex::digitValue(text[i + 1]) >= 0 && platform::hex::digitValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(platform::hex::digitValue(text[i + 1]) * 16 + platform::hex::digitValue(text[i + 2]));
            i += 2;
        } else {
            decoded += c;
        }
    }
    return decoded;
}

Request Request::fromEnvironment(std::size_t maxBody) {
    const bool post = environment("REQUEST_METHOD") == "POST";
    const std::string parameters = post ? readBody(maxBody) : environment("QUERY_STRING");
    return parse(parameters, environment("HTTP_COOKIE"), environment("REMOTE_ADDR"), environment("REMOTE_HOST"));
}

// Pairs at '&', name and value at the first '='. A piece without '=' names nothing; a
// further '=' starts the value afresh, so "a=b=c" gives a the value c. Names and values
// are decoded after splitting, so an encoded '&' or '=' is data.
Request Request::parse(std::string_view parameters, std::string_view cookieHeader, std::string remoteAddress,
                       std::string remoteHost) {
    Request request;
    while (!parameters.empty()) {
        const std::string_view piece = takeUntil(parameters, '&');
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) continue;
        const std::size_t valueStart = piece.rfind('=') + 1;
        request.parameters_.emplace(decodeFormText(piece.substr(0, equals)), decodeFormText(piece.substr(valueStart)));
    }
    request.cookieHeader_ = cookieHeader;
    request.remoteAddress_ = std::move(remoteAddress);
    request.remoteHost_ = std::move(remoteHost);
    return request;
}

std::optional<std::string> Request::value(std::string_view name) const {
    const auto found = parameters_.find(name);
    if (found == parameters_.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> Request::values(std::string_view name) const {
    std::vector<std::string> all;
    const auto [first, last] = parameters_.equal_range(name);
    for (auto it = first; it != last; ++it) all.push_back(it->second);
    return all;
}

// The header holds "name=value" pairs separated by ';' and a blank; the first pair of
// the name counts.
std::optional<std::string> Request::cookie(std::string_view name) const {
    std::string_view rest = cookieHeader_;
    while (!rest.empty()) {
        const std::string_view pair = takeUntil(rest, ';');
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        if (trimBlanks(pair.substr(0, equals)) == name) return std::string(trimBlanks(pair.substr(equals + 1)));
    }
    return std::nullopt;
}

} // namespace nalo::cgi
