// Request parameters and cookies as a web program sees them.
#include "Cgi/cgi_request.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace nalo::cgi {
namespace {

using Values = std::vector<std::string>;

struct ParameterCase {
    const char* input;
    const char* name;
    Values values;
};

// The cases pin down the parsing rules: a '+' or a valid %XX sequence is decoded in names and
// values alike, and a '%' not followed by two hex digits stays as it is. A later '=' starts the
// value again, so "a=b=c" gives "a" the value "c". Pieces without '=' are dropped, and a repeated
// name keeps every value in its order.
TEST(CgiRequest, SplitsAndDecodesParameters) {
    const ParameterCase cases[] = {
        {"a=1&b=2", "a", {"1"}},
        {"a=1&b=2", "b", {"2"}},
        {"a=x+y%41%2b%3d", "a", {"x yA+="}},               // '+' a blank, %XX either case
        {"a=%4&b=%zz&c=%", "a", {"%4"}},                    // '%' without two digits stays
        {"a=%4&b=%zz&c=%", "b", {"%zz"}},
        {"a=%4&b=%zz&c=%", "c", {"%"}},
        {"a=b=c", "a", {"c"}},                              // a further '=' restarts the value
        {"a=b=c", "b", {}},
        {"a=b%3Dc", "a", {"b=c"}},                          // an encoded '=' is data
        {"a=1%262&b=3", "a", {"1&2"}},                      // so is an encoded '&'
        {"junk&a=1", "a", {"1"}},                           // a piece without '=' is dropped
        {"junk&a=1", "junk", {}},
        {"a=1&a=2&b=0&a=3", "a", {"1", "2", "3"}},          // every value, in order
        {"a=&b", "a", {""}},
        {"na+me%21=v", "na me!", {"v"}},                    // names decode too
        {"A=1", "a", {}},                                   // names compare exactly
        {"cmd=Show&&&", "cmd", {"Show"}},
        {"", "a", {}},
        {"groupid=%83e%83X%83g", "groupid", {"\x83" "e" "\x83" "X" "\x83" "g"}},  // Shift_JIS bytes
    };
    // Each row checks four accessors against one expectation. values() returns the whole list,
    // value() and text() return the first entry, and has() says whether any entry exists. Where
    // value() gives nullopt, text() gives an empty string; "a=&b" has "a" present but empty, so
    // has() is true and text() is "".
    for (const ParameterCase& c : cases) {
        const Request request = Request::parse(c.input);
        EXPECT_EQ(request.values(c.name), c.values) << c.input << " / " << c.name;
        EXPECT_EQ(request.value(c.name), c.values.empty() ? std::nullopt : std::optional(c.values.front()))
            << c.input << " / " << c.name;
        EXPECT_EQ(request.has(c.name), !c.values.empty()) << c.input << " / " << c.name;
        EXPECT_EQ(request.text(c.name), c.values.empty() ? "" : c.values.front()) << c.input << " / " << c.name;
    }
}

// One cookie row holds the Cookie header text, the name looked up and the expected value. nullopt
// means no cookie carries exactly that name.
struct CookieCase {
    const char* header;
    const char* name;
    std::optional<std::string> value;
};

TEST(CgiRequest, FindsCookiesByTheirWholeName) {
    const CookieCase cases[] = {
        {"NALOAdminLogoned=abc", "NALOAdminLogoned", "abc"},
        {"x=1; NALOAdminLogoned=abc; y=2", "NALOAdminLogoned", "abc"},
        {"x=1;NALOAdminLogoned=abc", "NALOAdminLogoned", "abc"},
        {"XNALOAdminLogoned=1", "NALOAdminLogoned", std::nullopt},
        {"NALOAdminLogonedX=1", "NALOAdminLogoned", std::nullopt},
        {"NALOGroupLogoned-supportx=1", "NALOGroupLogoned-support", std::nullopt},
        {"NALOGroupLogoned-support=t1; NALOGroupLogoned-support=t2", "NALOGroupLogoned-support", "t1"},
        {"a=NALOAdminLogoned=1", "NALOAdminLogoned", std::nullopt},  // in a value, not a name
        {"NALOAdminLogoned; x=1", "NALOAdminLogoned", std::nullopt},
        {"nalo=", "nalo", ""},
        {"a=1=2", "a", "1=2"},
        {"", "a", std::nullopt},
    };
    // Only the Cookie header is passed and the query is empty, so parameters play no part. The
    // rows show that the first of two equal names wins ("t1"), a name must match whole, and a bare
    // name with no '=' counts as no cookie at all.
    for (const CookieCase& c : cases)
        EXPECT_EQ(Request::parse("", c.header).cookie(c.name), c.value) << c.header << " / " << c.name;
}

// The address and host passed as the third and fourth arguments come back exactly as given.
TEST(CgiRequest, KeepsTheClientAddresses) {
    const Request request = Request::parse("", "", "192.0.2.7", "client.example");
    EXPECT_EQ(request.remoteAddress(), "192.0.2.7");
    EXPECT_EQ(request.remoteHost(), "client.example");
}

// The environment as the web server sets it, standard input as the body.
class CgiEnvironmentTest : public ::testing::Test {
protected:
    // Removes every variable the tests may set, so none carries into a later test that builds a
    // Request from the environment.
    ~CgiEnvironmentTest() override {
        for (const char* name : {"REQUEST_METHOD", "QUERY_STRING", "CONTENT_LENGTH", "HTTP_COOKIE", "REMOTE_ADDR",
                                 "REMOTE_HOST"})
            ::unsetenv(name);
    }
    // Standard input reads `body` for the rest of the test.
    static void body(const std::string& text) {
        // The text goes into an anonymous temporary file, which is rewound and whose descriptor is
        // duplicated onto descriptor 0. The FILE can then be closed, because the duplicate keeps
        // the file open. clearerr and rewind on stdin clear the end-of-file state and position
        // left by an earlier body in the same test.
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
        ASSERT_GE(::dup2(::fileno(file), STDIN_FILENO), 0);
        std::fclose(file);
        std::clearerr(stdin);
        std::rewind(stdin);
    }
};

// CONTENT_LENGTH 25 covers exactly "cmd=Store&groupid=support", so "rest=never read" is never
// parsed. The POST body wins over the cmd=Show in QUERY_STRING, and an unset REMOTE_HOST reads as
// an empty host.
TEST_F(CgiEnvironmentTest, APostReadsContentLengthBytesOfTheBody) {
    body("cmd=Store&groupid=support&rest=never read");
    ::setenv("REQUEST_METHOD", "POST", 1);
    ::setenv("CONTENT_LENGTH", "25", 1);
    ::setenv("QUERY_STRING", "cmd=Show", 1);
    ::setenv("HTTP_COOKIE", "NALOAdminLogoned=t", 1);
    ::setenv("REMOTE_ADDR", "192.0.2.1", 1);
    const Request request = Request::fromEnvironment();
    EXPECT_EQ(request.value("cmd"), "Store");
    EXPECT_EQ(request.value("groupid"), "support");
    EXPECT_FALSE(request.has("rest"));
    EXPECT_EQ(request.cookie("NALOAdminLogoned"), "t");
    EXPECT_EQ(request.remoteAddress(), "192.0.2.1");
    EXPECT_EQ(request.remoteHost(), "");
}

TEST_F(CgiEnvironmentTest, ABodyWithoutAUsableLengthGivesNoParameters) {
    // Each of these lengths gives no parameters at all, not a partial read: empty, not wholly
    // digits, negative, above the limit of 100 passed to fromEnvironment (so 101 fails), or too
    // large for an integer.
    for (const char* length : {"", "12x", "-5", "101", "99999999999999999999999"}) {
        body("cmd=Store&groupid=support");
        ::setenv("REQUEST_METHOD", "POST", 1);
        ::setenv("CONTENT_LENGTH", length, 1);
        EXPECT_FALSE(Request::fromEnvironment(100).has("cmd")) << length;
    }
    ::unsetenv("CONTENT_LENGTH");
    // REQUEST_METHOD is still POST from the loop, yet with CONTENT_LENGTH unset the body is not
    // read.
    body("cmd=Store");
    EXPECT_FALSE(Request::fromEnvironment().has("cmd"));
}

TEST_F(CgiEnvironmentTest, OtherMethodsReadTheQueryString) {
    body("cmd=Store");
    ::setenv("CONTENT_LENGTH", "9", 1);
    ::setenv("QUERY_STRING", "cmd=Show", 1);
    // Only the exact upper-case "POST" reads the body; "post" in lower case is handled like GET
    // and takes the query string.
    for (const char* method : {"GET", "post", "HEAD"}) {
        ::setenv("REQUEST_METHOD", method, 1);
        EXPECT_EQ(Request::fromEnvironment().value("cmd"), "Show") << method;
    }
    ::unsetenv("REQUEST_METHOD");
    ::unsetenv("QUERY_STRING");
    // With neither a method nor a query string there are no parameters, and the body waiting on
    // standard input is still ignored.
    EXPECT_FALSE(Request::fromEnvironment().has("cmd"));
}

} // namespace
} // namespace nalo::cgi
