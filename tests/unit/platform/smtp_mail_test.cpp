// Composition of a mail for the SMTP relay: the address check, base64, encoded header
// words, the date and the whole message text.
#include "Platform/smtp_mail.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace mail = nalo::platform::mail;

namespace {

// Decodes base64 by gathering 6 bits per digit and taking a byte whenever 8 or more are gathered.
// For example, "Zg==" gives Z=25, then g=32 makes 1632 with 12 bits, so byte (1632 >> 4) & 0xFF =
// 102 = 'f'. The 4 bits left over are dropped.
std::string fromBase64(std::string_view text) {
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::size_t value = digits.find(c);
        // Skipping anything that is not a digit lets whole folded bodies and padded words be
        // decoded without cleaning them first.
        if (value == std::string::npos) continue;  // padding and line ends
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        // count keeps the number of bits not yet emitted, so only the low count bits of bits still
        // matter and the higher bits that shift out do no harm.
        if ((count += 6) >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

// Splits mail text at each CR LF. A bare LF or CR stays inside its line, so the line checks below
// can see it.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // Mail text must end with CR LF. Anything after the last one is reported here and left out of
    // the result.
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    return lines;
}

// The encoded words of a header value, decoded and joined.
std::string decodedWords(const std::string& value) {
    // Encoded words are separated by whitespace, which is the folding blank and CR LF, so >>
    // yields one whole word at a time.
    std::string text;
    std::istringstream words(value);
    for (std::string word; words >> word;) {
        EXPECT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) << word;
        // 75 characters is the limit for one encoded word in the mail header standard.
        EXPECT_LE(word.size(), 75u) << word;
        // Strips the 10-character "=?UTF-8?B?" prefix and the 2-character "?=" suffix before
        // decoding the base64 between them.
        text += fromBase64(word.substr(10, word.size() - 12));
    }
    return text;
}

// Fills a tm as local time, with no call to mktime. The weekday is therefore taken as given and
// not worked out from the date, and it must match the date by hand.
std::tm localTime(int year, int month, int day, int hour, int minute, int second, int weekday, long offsetSeconds) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_wday = weekday;
    // tm_gmtoff is the POSIX extension holding the zone offset in seconds east of UTC.
    local.tm_gmtoff = offsetSeconds;
    return local;
}

TEST(SmtpMail, Base64FollowsTheStandardVectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xFF\xFE\x00", 3), "//4A"},
    };
    for (const auto& [bytes, encoded] : cases) EXPECT_EQ(mail::base64(bytes), encoded) << bytes;
}

// The address must be a single bare local@domain with no list separators, line breaks, NUL,
// spaces, tabs, quotes, angle brackets, bracketed literals or non-ASCII bytes. The last two cases
// fix the length limit: 242 + 12 bytes of "@example.com" = 254 passes and 255 fails.
TEST(SmtpMail, OnlyOnePlainAddressPasses) {
    const std::pair<std::string, bool> cases[] = {
        {"alice@example.com", true},
        {"a.b+tag@mail.example.co.jp", true},
        {"", false},
        {"alice", false},
        {"@example.com", false},
        {"alice@", false},
        {"a@b@example.com", false},
        {"alice@example.com,bob@example.com", false},
        {"alice@example.com;bob@example.com", false},
        {"alice@example.com\r\nBcc: eve@example.com", false},
        {"alice@example.com\n", false},
        {"alice@example.com\r", false},
        {std::string("alice@example.com\0x", 19), false},
        {"Alice <alice@example.com>", false},
        {"<alice@example.com>", false},
        {"alice @example.com", false},
        {"alice\t@example.com", false},
        {"\"alice\"@example.com", false},
        {"alice@[127.0.0.1]", false},
        {"\x82\xa0@example.com", false},
        {std::string(243, 'a') + "@example.com", false},
        {std::string(242, 'a') + "@example.com", true},
    };
    for (const auto& [address, passes] : cases) EXPECT_EQ(mail::isSingleAddress(address), passes) << address;
}

TEST(SmtpMail, HeaderTextIsEncodedUnlessPrintableAscii) {
    // Plain printable ASCII, and the empty text, come back unchanged with no encoded word.
    EXPECT_EQ(mail::encodedHeaderText("Hello there"), "Hello there");
    EXPECT_EQ(mail::encodedHeaderText(""), "");
    EXPECT_EQ(mail::encodedHeaderText("NALOTalk Chatのお誘い"), "=?UTF-8?B?TkFMT1RhbGsgQ2hhdOOBruOBiuiqmOOBhA==?=");
    const std::string texts[] = {
        "NALOTalk Chatのお誘い",
        "line\r\nBcc: eve@example.com",  // a line break never reaches the header as one
        "=?UTF-8?B?ZXZl?=",               // looks encoded: encoded again, so it reads as written
        "長い件名です。長い件名です。長い件名です。長い件名です。長い件名です。",
        "mixed 𝄞 and ascii and 漢字 across the forty-five byte boundary of a word",
    };
    for (const std::string& text : texts) {
        const std::string encoded = mail::encodedHeaderText(text);
        EXPECT_NE(encoded, text);
        // Each case must be encoded and must also decode back to exactly the text it started from.
        EXPECT_EQ(decodedWords(encoded), text) << encoded;
        // Words are split between characters: each decodes to whole UTF-8 on its own.
        std::istringstream words(encoded);
        for (std::string word; words >> word;) {
            const std::string piece = fromBase64(word.substr(10, word.size() - 12));
            // front() assumes each word decodes to at least one byte. A lead of the form 10xxxxxx
            // is a UTF-8 continuation byte, so it would mean a character was split across words.
            const auto lead = static_cast<unsigned char>(piece.front());
            EXPECT_FALSE((lead & 0xC0) == 0x80) << "word starts inside a character: " << word;
        }
        // Only folding breaks the header: without its CR LF and blank no line end is left.
        std::string unfolded = encoded;
        // Erasing only the CR LF keeps the blank that follows, undoing folding the way a mail
        // reader would.
        for (std::size_t at; (at = unfolded.find("\r\n ")) != std::string::npos;) unfolded.erase(at, 2);
        EXPECT_EQ(unfolded.find_first_of(std::string("\0\n\r", 3)), std::string::npos) << encoded;
    }
}

TEST(SmtpMail, DateIsInTheMailFormatWithTheZoneOffset) {
    // 9 * 3600 seconds east prints as +0900. Below, -(5 * 3600 + 30 * 60) prints as -0530, so
    // minutes are kept and the sign covers both parts.
    EXPECT_EQ(mail::headerDate(localTime(2024, 3, 5, 9, 4, 5, 2, 9 * 3600)), "Tue, 05 Mar 2024 09:04:05 +0900");
    EXPECT_EQ(mail::headerDate(localTime(1999, 12, 31, 23, 59, 59, 5, -(5 * 3600 + 30 * 60))),
              "Fri, 31 Dec 1999 23:59:59 -0530");
    EXPECT_EQ(mail::headerDate(localTime(2025, 1, 1, 0, 0, 0, 3, 0)), "Wed, 01 Jan 2025 00:00:00 +0000");
}

TEST(SmtpMail, MessageHasTheHeadersAndTheBodyInBase64WithCrLfLines) {
    mail::Message message;
    message.from = "nalotalk@example.com";
    message.to = "alice@example.jp";
    message.subject = "お誘い";
    // Bare LF, bare CR and CR LF all come out as CR LF in the decoded body. A line of 200 bytes
    // checks that the base64 body is wrapped.
    message.body = "first\nsecond\rthird\r\n.dot line\r\n" + std::string(200, 'x') + "\r\n";
    message.importance = mail::Importance::High;

    const std::string text =
        mail::composedMessage(message, localTime(2024, 3, 5, 9, 4, 5, 2, 9 * 3600), "0123abcd@example.com");
    const std::vector<std::string> lines = linesOf(text);
    // The nine header lines plus the empty line that ends the header section.
    const std::vector<std::string> headers(lines.begin(), lines.begin() + 10);
    EXPECT_EQ(headers, (std::vector<std::string>{
                           "Date: Tue, 05 Mar 2024 09:04:05 +0900",
                           "From: nalotalk@example.com",
                           "To: alice@example.jp",
                           "Subject: " + mail::encodedHeaderText("お誘い"),
                           "Message-ID: <0123abcd@example.com>",
                           "Importance: high",
                           "MIME-Version: 1.0",
                           "Content-Type: text/plain; charset=UTF-8",
                           "Content-Transfer-Encoding: base64",
                           "",
                       }));
    std::string encodedBody;
    for (std::size_t i = headers.size(); i < lines.size(); ++i) {
        // Base64 body lines may be at most 76 characters, and the loop joins them again for
        // decoding.
        EXPECT_LE(lines[i].size(), 76u);
        EXPECT_EQ(lines[i].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        encodedBody += lines[i];
    }
    EXPECT_EQ(fromBase64(encodedBody), "first\r\nsecond\r\nthird\r\n.dot line\r\n" + std::string(200, 'x') + "\r\n");
    // This check requires the first LF in the text to come right after a CR.
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "a bare line feed";
}

TEST(SmtpMail, ImportanceNamesTheLevel) {
    const std::pair<mail::Importance, const char*> cases[] = {
        {mail::Importance::Low, "Importance: low\r\n"},
        {mail::Importance::Normal, "Importance: normal\r\n"},
        {mail::Importance::High, "Importance: high\r\n"},
    };
    for (const auto& [importance, header] : cases) {
        // Aggregate order: from, to, subject, body, importance.
        mail::Message message{"a@example.com", "b@example.com", "s", "b", importance};
        EXPECT_NE(mail::composedMessage(message, localTime(2024, 1, 1, 0, 0, 0, 1, 0), "x@y").find(header),
                  std::string::npos);
    }
}

} // namespace
