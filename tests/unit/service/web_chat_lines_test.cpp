#include "Service/web_chat_lines.h"

#include "Platform/shift_jis.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace nalo::service::web_chat {
namespace {

TEST(WebChatLines, OutputBecomesUtf8LinesWithoutLineEnds) {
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
    for (const auto& [output, lines] : cases) EXPECT_EQ(browserLines(output), lines) << output;
    EXPECT_EQ(nlohmann::json::parse(linesAnswer("+OK\r\n#close\r\n")), (nlohmann::json{{"lines", {"+OK", "#close"}}}));
    EXPECT_TRUE(endsWithClose("+OK\r\n#close\r\n"));
    EXPECT_FALSE(endsWithClose("#close\r\n+OK\r\n"));
}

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
