#pragma once
#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// What a CGI program writes: its cookies, the header, the page.
namespace nalo::cgi {

struct Cookie {
    std::string name;
    std::string value;
    std::chrono::seconds lifetime{0};  // 0: a cookie of the browser session; negative: delete it
};

class Response {
public:
    explicit Response(std::ostream& out) : out_(out) {}

    // Set-Cookie lines ("HttpOnly; SameSite=Strict; Path=/", with an expiry when the
    // lifetime is not 0); only before the header.
    void setCookie(const Cookie& cookie);
    // "Content-type: text/html; charset=Shift_JIS" and the blank line, once.
    void header() { header("text/html; charset=Shift_JIS"); }
    // The same with another type ("text/plain; charset=Shift_JIS").
    void header(std::string_view contentType);
    // A redirection to `location` (a path on this site) instead of a page.
    void redirect(std::string_view location);
    // The page (the header first, when not written yet).
    void page(std::string_view html);
    // Bytes of a body written in pieces, after the header; nothing before it.
    void write(std::string_view bytes);

private:
    std::ostream& out_;
    bool headerWritten_ = false;
};

} // namespace nalo::cgi
