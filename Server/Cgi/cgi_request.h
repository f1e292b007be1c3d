#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A CGI request: its parameters (from the query string, or the body of a POST), its
// cookies and the client's address, as the web server hands them over.
namespace nalo::cgi {

class Request {
public:
    // From the environment (REQUEST_METHOD, QUERY_STRING, CONTENT_LENGTH, HTTP_COOKIE,
    // REMOTE_ADDR, REMOTE_HOST) and standard input. A body longer than `maxBody` bytes is
    // not read: the request then has no parameters.
    static Request fromEnvironment(std::size_t maxBody = 1 << 20);
    // From a parameter text ("a=1&b=2"), a cookie header and addresses; for tests and
    // programs that have them at hand.
    static Request parse(std::string_view parameters, std::string_view cookieHeader = {},
                         std::string remoteAddress = {}, std::string remoteHost = {});

    // The first value of the parameter (names compare exactly); nullopt when absent.
    std::optional<std::string> value(std::string_view name) const;
    // The first value, or the empty text when absent.
    std::string text(std::string_view name) const { return value(name).value_or(std::string()); }
    bool has(std::string_view name) const { return value(name).has_value(); }
    // Every value of the parameter, in the order given.
    std::vector<std::string> values(std::string_view name) const;

    // The value of a cookie (up to the next ';'), nullopt when the request has none of
    // that name. Names compare exactly and whole: "NALOAdminLogoned" is not found in
    // "XNALOAdminLogoned=1".
    std::optional<std::string> cookie(std::string_view name) const;

    const std::string& remoteAddress() const { return remoteAddress_; }
    const std::string& remoteHost() const { return remoteHost_; }

private:
    std::multimap<std::string, std::string, std::less<>> parameters_;  // insertion order kept per name
    std::string cookieHeader_;
    std::string remoteAddress_;
    std::string remoteHost_;
};

// "+" as a blank and "%XX" as that byte (either case); a '%' without two hexadecimal
// digits stays as it is.
std::string decodeFormText(std::string_view text);

} // namespace nalo::cgi
