/*
 * Tests the helpers behind the browser chat. Chat output in Shift_JIS with CRLF line ends becomes
 * UTF-8 lines in a JSON answer, optionally with a sequence number. Query values are
 * percent-decoded, acknowledged counts are parsed strictly, lines are counted with their ends, and
 * the client address comes from a forwarded header only when the peer is this machine.
 */
#include "Service/web_chat_lines.h"

#include "Platform/shift_jis.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nalo::service::web_chat {
namespace {

TEST(WebChatLines, OutputBecomesUtf8LinesWithoutLineEnds) {
    // Builds the Shift_JIS bytes with the same converter, so the case checks the conversion back
    // to UTF-8.
    const std::string japanese = platform::sjis::fromUtf8("こんにちは");
    struct Case {
        std::string output;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"+OK\r\n", {"+OK"}},
        {"+OK\r\n#msg 1 a\r\n", {"+OK", "#msg 1 a"}},
        {"#msg " + japanese + "\r\n", {"#msg こんにちは"}},
        {"bare\nlast without end", {"bare", "last without end"}},
        {"\r\n", {""}},
    };
    // Lines are split at LF and a trailing CR is removed. A last line without an end is kept,
    // empty output gives no lines, and a lone CRLF gives one empty line.
    for (const auto& [output, lines] : cases) EXPECT_EQ(browserLines(output), lines) << output;
    // The answer object holds the lines under "lines", with their ends removed.
    EXPECT_EQ(nlohmann::json::parse(linesAnswer("+OK\r\n#close\r\n")), (nlohmann::json{{"lines", {"+OK", "#close"}}}));
    // Only a last line of "#close" counts; a "#close" that comes earlier does not.
    EXPECT_TRUE(endsWithClose("+OK\r\n#close\r\n"));
    EXPECT_FALSE(endsWithClose("#close\r\n+OK\r\n"));
}

// Only the exact name matches, so "keys" does not match "key". %XX escapes are decoded and +
// becomes a space, while malformed escapes stay as written. A missing value gives an empty text.
TEST(WebChatLines, QueryValuesArePercentDecoded) {
    struct Case {
        std::string target;
        std::string key;
    } cases[] = {
        {"/chat/poll?key=3-00FF", "3-00FF"},
        {"/chat/poll?x=1&key=3-00FF&y=2", "3-00FF"},
        {"/chat/poll?key=a%2Db+c", "a-b c"},
        {"/chat/poll?key=", ""},
        {"/chat/poll?keys=1", ""},
        {"/chat/poll", ""},
        {"/chat/poll?key=%zz%4", "%zz%4"},
    };
    for (const auto& [target, key] : cases) EXPECT_EQ(queryValue(target, "key"), key) << target;
}

// Only plain decimal digits are accepted, over the whole uint64 range. An empty text, a sign, a
// space, a trailing letter or one past UINT64_MAX gives no value.
TEST(WebChatLines, AcknowledgedCountsAreDecimalDigitsAlone) {
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {"0", 0}, {"42", 42}, {"18446744073709551615", UINT64_MAX}, {"", std::nullopt}, {"-1", std::nullopt},
        {"+1", std::nullopt}, {"1x", std::nullopt}, {" 1", std::nullopt}, {"18446744073709551616", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(counterValue(text), value) << text;
}

// Each line is handed over with its CRLF, the last one even without an end, and lineCount agrees
// with the number of lines passed.
TEST(WebChatLines, LinesAreCountedWithTheirEnds) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"+OK\r\n", {"+OK\r\n"}},
        {"a\r\nb\r\n", {"a\r\n", "b\r\n"}},
        {"a\r\nlast", {"a\r\n", "last"}},
    };
    for (const auto& [output, lines] : cases) {
        std::vector<std::string> taken;
        forEachLine(output, [&](std::string_view line) { taken.emplace_back(line); });
        EXPECT_EQ(taken, lines) << output;
        EXPECT_EQ(lineCount(output), lines.size()) << output;
    }
    // With a sequence number the answer gains a "seq" field beside the lines.
    EXPECT_EQ(nlohmann::json::parse(linesAnswer("a\r\nb\r\n", 7)),
              (nlohmann::json{{"lines", {"a", "b"}}, {"seq", 7}}));
}

TEST(WebChatLines, TheForwardedAddressCountsOnlyFromThisMachine) {
    struct Case {
        std::string peer;
        std::string forwardedFor;
        std::string client;
    } cases[] = {
        {"127.0.0.1", "", "127.0.0.1"},
        {"127.0.0.1", "203.0.113.7", "203.0.113.7"},
        {"127.0.0.1", "10.1.1.1, 203.0.113.7", "203.0.113.7"},  // the proxy's own entry is the last
        {"::1", "2001:db8::1", "2001:db8::1"},
        {"198.51.100.2", "203.0.113.7", "198.51.100.2"},         // a remote client names no other
        {"127.0.0.1", " , ", "127.0.0.1"},
    };
    for (const auto& [peer, forwardedFor, client] : cases)
        EXPECT_EQ(clientAddress(peer, forwardedFor), client) << peer << " / " << forwardedFor;
}

} // namespace
} // namespace nalo::service::web_chat
