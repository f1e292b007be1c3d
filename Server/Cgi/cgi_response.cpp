#include "Cgi/cgi_response.h"

#include "Cgi/cgi_page.h"
#include "Platform/clock.h"

#include <ctime>

namespace nalo::cgi {
namespace {

// Bytes that would end the header line or the cookie's pair go; the rest stays.
std::string headerSafe(std::string_view text, std::string_view alsoDropped) {
    std::string safe;
    safe.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || alsoDropped.find(c) != std::string_view::npos) continue;
        safe += c;
    }
    return safe;
}

// "Sun, 06 Dec 2026 05:10:00 GMT"
std::string httpDate(std::time_t when) {
    std::tm utc{};
    ::gmtime_r(&when, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

} // namespace

void Response::setCookie(const Cookie& cookie) {
    if (headerWritten_) return;
    out_ << "Set-Cookie: " << headerSafe(cookie.name, " ;,=") << '=' << headerSafe(cookie.value, " ;,");
    if (cookie.lifetime.count() > 0) {
        out_ << "; Expires=" << httpDate(platform::clock::now() + cookie.lifetime.count())
             << "; Max-Age=" << cookie.lifetime.count();
    } else if (cookie.lifetime.count() < 0) {
        out_ << "; Expires=" << httpDate(0) << "; Max-Age=0";
    }
    out_ << "; HttpOnly; SameSite=Strict; Path=/\n";
}

void Response::header(std::string_view contentType) {
    if (headerWritten_) return;
    out_ << "Content-type: " << headerSafe(contentType, "") << "\n\n";
    headerWritten_ = true;
}

// A redirection the browser follows (303: the next request is a GET), so the cookies set
// before it reach the browser too.
void Response::redirect(std::string_view location) {
    const std::string target = headerSafe(location, "");
    if (headerWritten_) {
        page("<p><a href=\"" + htmlEscape(target) + "\">" + htmlEscape(target) + "</a></p>");
        return;
    }
    out_ << "Status: 303 See Other\nLocation: " << target << "\n\n";
    headerWritten_ = true;
}

void Response::write(std::string_view bytes) {
    if (headerWritten_) out_ << bytes;
}

void Response::page(std::string_view html) {
    header();
    out_ << html << '\n';
    out_.flush();
}

} // namespace nalo::cgi
