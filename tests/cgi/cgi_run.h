#pragma once
#include <string>
#include <string_view>
#include <vector>

// Runs a CGI program as the web server does: the request in the environment, a POST
// body on standard input, the answer read from standard output.
namespace nalo::cgitest {

struct CgiRequest {
    std::string method = "GET";
    std::string parameters;  // the query string, or the body of a POST
    std::string cookies;     // HTTP_COOKIE
    std::string remoteAddress = "127.0.0.1";
    std::string remoteHost = "localhost";
};

struct CgiAnswer {
    std::string output;                   // everything written
    std::vector<std::string> headerLines; // up to the blank line
    std::string body;                     // the page, converted to UTF-8

    // The value of the Set-Cookie line for `name`; empty when none was set.
    std::string cookieSet(std::string_view name) const;
};

// `program` is the path that becomes argument 0.
CgiAnswer runCgi(const std::string& program, const CgiRequest& request);

// "name=value" pairs joined with '&', each value form-encoded from UTF-8 to Shift_JIS.
std::string formText(const std::vector<std::pair<std::string, std::string>>& pairs);

} // namespace nalo::cgitest
