// What a web program writes: cookies, the header, redirections and pages.
#include "Cgi/cgi_response.h"

#include "Platform/clock.h"

#include <gtest/gtest.h>

#include <sstream>

namespace nalo::cgi {
namespace {

// Installs a manual clock at 1,800,000,000 seconds for each test, so the Expires dates are fixed,
// and uninstalls it on teardown.
class CgiResponseTest : public ::testing::Test {
protected:
    CgiResponseTest() { platform::clock::install(&clock_); }
    ~CgiResponseTest() override { platform::clock::install(nullptr); }

    platform::ManualClock clock_{0, 1'800'000'000};  // Fri, 15 Jan 2027 08:00:00 GMT
    std::ostringstream out_;
    Response response_{out_};
};

TEST_F(CgiResponseTest, CookiesAreHttpOnlyStrictAndSiteWide) {
    const struct {
        Cookie cookie;
        const char* line;
    } cases[] = {
        {{"NALOAdminLogoned", "616c.1800000600.ab", std::chrono::seconds(600)},
         "Set-Cookie: NALOAdminLogoned=616c.1800000600.ab; Expires=Fri, 15 Jan 2027 08:10:00 GMT; Max-Age=600; "
         "HttpOnly; SameSite=Strict; Path=/\n"},
        {{"NALOGroupLogoned-support", "t", std::chrono::seconds(0)},
         "Set-Cookie: NALOGroupLogoned-support=t; HttpOnly; SameSite=Strict; Path=/\n"},
        {{"NALOStaffLogoned", "", std::chrono::seconds(-1)},
         "Set-Cookie: NALOStaffLogoned=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; HttpOnly; SameSite=Strict; "
         "Path=/\n"},
        // Nothing from a name or value ends the line or adds an attribute.
        {{"a;b\r\nX: y", "v; Path=/evil\r\nLocation: x", std::chrono::seconds(0)},
         "Set-Cookie: abX:y=vPath=/evilLocation:x; HttpOnly; SameSite=Strict; Path=/\n"},
    };
    // Each case writes to its own stream through a temporary Response. A positive lifetime adds
    // Expires (now plus the lifetime) and Max-Age, zero adds neither, and a negative lifetime
    // gives an expiry at the epoch with Max-Age=0. Semicolons, CR, LF and blanks are removed from
    // names and values, while '=' and '/' in a value stay.
    for (const auto& c : cases) {
        std::ostringstream out;
        Response(out).setCookie(c.cookie);
        EXPECT_EQ(out.str(), c.line) << c.cookie.name;
    }
}

TEST_F(CgiResponseTest, CookiesComeBeforeTheHeaderWhichIsWrittenOnce) {
    response_.setCookie({"a", "1", std::chrono::seconds(0)});
    response_.header();
    // Once header() has been written, a further cookie is dropped entirely; the expected output
    // has no "b=2" anywhere.
    response_.setCookie({"b", "2", std::chrono::seconds(0)});  // too late: would land in the page
    response_.page("<p>one</p>");
    // A second page() adds only its own markup and newline; the header appears once.
    response_.page("<p>two</p>");
    EXPECT_EQ(out_.str(),
              "Set-Cookie: a=1; HttpOnly; SameSite=Strict; Path=/\n"
              "Content-type: text/html; charset=Shift_JIS\n\n"
              "<p>one</p>\n<p>two</p>\n");
}

TEST_F(CgiResponseTest, APageWritesTheHeaderFirst) {
    response_.page("<p>\x83\x5c</p>");
    EXPECT_EQ(out_.str(), "Content-type: text/html; charset=Shift_JIS\n\n<p>\x83\x5c</p>\n");
}

TEST_F(CgiResponseTest, ARedirectionSendsTheBrowserOnWithItsCookies) {
    response_.setCookie({"NALOStaffLogoned", "t", std::chrono::seconds(0)});
    // With no header written yet, a redirection is a 303 status plus a Location line, following
    // any queued cookies. CR and LF are stripped from the target so it stays on one header line.
    response_.redirect("/admin/log.cgi?cmd=list\r\nX: y");
    EXPECT_EQ(out_.str(),
              "Set-Cookie: NALOStaffLogoned=t; HttpOnly; SameSite=Strict; Path=/\n"
              "Status: 303 See Other\nLocation: /admin/log.cgi?cmd=listX: y\n\n");
}

TEST_F(CgiResponseTest, ARedirectionAfterTheHeaderBecomesALink) {
    // Once the header is out, a status line can no longer be sent. The target is therefore written
    // as a link, with '&' and '"' escaped both in the href and in the text.
    response_.header();
    response_.redirect("/a?b=1&c=\"2\"");
    EXPECT_EQ(out_.str(),
              "Content-type: text/html; charset=Shift_JIS\n\n"
              "<p><a href=\"/a?b=1&amp;c=&quot;2&quot;\">/a?b=1&amp;c=&quot;2&quot;</a></p>\n");
}

TEST_F(CgiResponseTest, ABodyInPiecesFollowsItsOwnTypeOfHeader) {
    // Body text written before any header is dropped, not held back for later.
    response_.write("lost");  // nothing before the header
    // A given content type replaces text/html, with CR and LF stripped. The later header() call
    // writes nothing more.
    response_.header("text/plain; charset=Shift_JIS\r\nX-Evil: 1");
    response_.header();  // once only
    response_.write("a,b,\n");
    response_.write("c,d,\n");
    EXPECT_EQ(out_.str(), "Content-type: text/plain; charset=Shift_JISX-Evil: 1\n\na,b,\nc,d,\n");
}

} // namespace
} // namespace nalo::cgi
