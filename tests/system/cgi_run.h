#pragma once
#include <string>
#include <vector>

namespace nalo::systest {

// One request to a CGI program, handed over as a web server does.
struct CgiCall {
    std::string method = "GET";
    std::string query;      // QUERY_STRING
    std::string body;       // standard input of a POST (CONTENT_LENGTH is its size)
    std::string cookies;    // HTTP_COOKIE, left out when empty
    std::string workSpace;  // NALO_WORKSPACE, left out when empty
    std::string remoteAddress = "127.0.0.1";
};

// What the program wrote: its header lines (without line ends) and the page after the
// blank line.
struct CgiAnswer {
    int exitCode = -1;
    std::vector<std::string> headers;
    std::string page;

    // The values of its Set-Cookie lines ("name=value; ...").
    std::vector<std::string> setCookies() const;
    // The value of the header `name` (compared ignoring case); empty when absent.
    std::string header(const std::string& name) const;
    // The value the answer gives cookie `name` ("" when it sets none or clears it).
    std::string cookieValue(const std::string& name) const;
};

// Runs `program` (argument 0 is that path) with only the CGI environment of `call`.
CgiAnswer runCgi(const std::string& program, const CgiCall& call);

} // namespace nalo::systest
