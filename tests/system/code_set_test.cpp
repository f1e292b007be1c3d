// Clients that speak ISO-2022-JP (code set 2) or UTF-8 (code set 5): their Japanese text
// reaches the dispatcher as Shift_JIS and comes back in their own coding.
#include "server_test.h"

namespace nalo::systest {
namespace {

// "漢字" in each coding, and the ISO-2022-JP escapes the server uses.
const std::string kKanjiJis = "\x34\x41\x3b\x7a";
const std::string kKanjiShiftJis = "\x8a\xbf\x8e\x9a";
const std::string kKanjiUtf8 = "\xe6\xbc\xa2\xe5\xad\x97";
const std::string kKanjiIn = "\x1b$B";
const std::string kKanjiOutRoman = "\x1b(J";
const std::string kKanjiOutAscii = "\x1b(B";

struct CodeSetCase {
    const char* name;
    int codeSet;
    std::string sent;      // the line as the client sends it (without its line end)
    std::string expected;  // the whole reply line as the client receives it
};

class CodeSetTest : public ServerTest, public ::testing::WithParamInterface<CodeSetCase> {};

TEST_P(CodeSetTest, UnknownCommandQuotesTheLineInTheClientsCoding) {
    workSpace.setSetting("SeverInfo", "Codeset", GetParam().codeSet);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    ASSERT_TRUE(client.sendLine(GetParam().sent));
    EXPECT_EQ(client.readLine(), GetParam().expected);
    // The coding state does not leak into the next line.
    ASSERT_TRUE(client.sendLine("userx next"));
    EXPECT_EQ(client.readLine(), unknownCommandReply("userx next"));
}

std::string jisReply(const std::string& before, const std::string& jis, const std::string& after) {
    return "-ERR 9999,Unknown command.: \"" + before + kKanjiIn + jis + kKanjiOutRoman + after + "\".\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CodeSetTest,
    ::testing::Values(
        CodeSetCase{"JisKanjiWithAsciiOut", 2, "userx " + kKanjiIn + kKanjiJis + kKanjiOutAscii,
                    jisReply("userx ", kKanjiJis, "")},
        CodeSetCase{"JisKanjiWithRomanOut", 2, "userx " + kKanjiIn + kKanjiJis + kKanjiOutRoman + " x",
                    jisReply("userx ", kKanjiJis, " x")},
        CodeSetCase{"JisKanjiWithOlderKanjiIn", 2, "userx \x1b$@" + kKanjiJis + kKanjiOutAscii,
                    jisReply("userx ", kKanjiJis, "")},
        CodeSetCase{"ShiftJisFromAJisClient", 2, "userx " + kKanjiShiftJis, jisReply("userx ", kKanjiJis, "")},
        CodeSetCase{"Utf8Kanji", 5, "userx " + kKanjiUtf8, unknownCommandReply("userx " + kKanjiUtf8)},
        CodeSetCase{"Utf8KanaAndSign", 5, "userx \xe3\x81\x82\xef\xbd\xb1\xe2\x80\xbb",
                    unknownCommandReply("userx \xe3\x81\x82\xef\xbd\xb1\xe2\x80\xbb")},
        CodeSetCase{"ShiftJisPassedThrough", 4, "userx " + kKanjiShiftJis,
                    unknownCommandReply("userx " + kKanjiShiftJis)}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nalo::systest
