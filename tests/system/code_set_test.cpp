// Clients that speak ISO-2022-JP (code set 2) or UTF-8 (code set 5): their Japanese text
// reaches the dispatcher as Shift_JIS and comes back in their own coding.
#include "server_test.h"

namespace nalo::systest {
namespace {

// "漢字" in each coding, and the escapes of the JIS code sets.
const std::string kKanjiJis = "\x34\x41\x3b\x7a";
const std::string kKanjiShiftJis = "\x8a\xbf\x8e\x9a";
const std::string kKanjiEucJp = "\xb4\xc1\xbb\xfa";
const std::string kKanjiUtf8 = "\xe6\xbc\xa2\xe5\xad\x97";
const std::string kKanjiIn = "\x1b$B";
const std::string kKanjiOutRoman = "\x1b(J";
const std::string kKanjiOutAscii = "\x1b(B";
const std::string kShiftOut = "\x0e";  // half-width katakana follow, high bit cleared
const std::string kShiftIn = "\x0f";

struct CodeSetCase {
    const char* name;
    int codeSet;
    std::string sent;    // the line as the client sends it (without its line end)
    std::string quoted;  // what the reply quotes, as the client receives it
    friend void PrintTo(const CodeSetCase& c, std::ostream* os) { *os << c.name; }
};

class CodeSetTest : public ServerTest, public ::testing::WithParamInterface<CodeSetCase> {};

TEST_P(CodeSetTest, UnknownCommandQuotesTheLineInTheClientsCoding) {
    workSpace.setSetting("SeverInfo", "Codeset", GetParam().codeSet);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    ASSERT_TRUE(client.sendLine(GetParam().sent));
    EXPECT_EQ(client.readLine(), unknownCommandReply(GetParam().quoted));
    // The coding state does not leak into the next line.
    ASSERT_TRUE(client.sendLine("userx next"));
    EXPECT_EQ(client.readLine(), unknownCommandReply("userx next"));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CodeSetTest,
    ::testing::Values(
        CodeSetCase{"JisKanjiWithAsciiOut", 2, "userx " + kKanjiIn + kKanjiJis + kKanjiOutAscii,
                    "userx " + kKanjiIn + kKanjiJis + kKanjiOutRoman},
        CodeSetCase{"JisKanjiWithRomanOut", 2, "userx " + kKanjiIn + kKanjiJis + kKanjiOutRoman + " x",
                    "userx " + kKanjiIn + kKanjiJis + kKanjiOutRoman + " x"},
        CodeSetCase{"JisKanjiWithOlderKanjiIn", 2, "userx \x1b$@" + kKanjiJis + kKanjiOutAscii,
                    "userx " + kKanjiIn + kKanjiJis + kKanjiOutRoman},
        CodeSetCase{"ShiftJisFromAJisClient", 2, "userx " + kKanjiShiftJis,
                    "userx " + kKanjiIn + kKanjiJis + kKanjiOutRoman},
        CodeSetCase{"JisHalfWidthKana", 2, "userx " + kShiftOut + "\x31\x32" + kShiftIn + "x",
                    "userx " + kShiftOut + "\x31\x32" + kShiftIn + "x"},
        CodeSetCase{"Jis1978", 1, "userx \x1b$@" + kKanjiJis + "\x1b(H", "userx \x1b$@" + kKanjiJis + "\x1b(H"},
        CodeSetCase{"JisOldTerminal", 0, "userx \x1bK" + kKanjiJis + "\x1bH", "userx \x1bK" + kKanjiJis + "\x1bH"},
        CodeSetCase{"EucJpKanji", 3, "userx " + kKanjiEucJp, "userx " + kKanjiEucJp},
        CodeSetCase{"EucJpHalfWidthKana", 3, "userx \x8e\xb1\x8e\xb2", "userx \x8e\xb1\x8e\xb2"},
        CodeSetCase{"Utf8Kanji", 5, "userx " + kKanjiUtf8, "userx " + kKanjiUtf8},
        CodeSetCase{"Utf8KanaAndSign", 5, "userx \xe3\x81\x82\xef\xbd\xb1\xe2\x80\xbb",
                    "userx \xe3\x81\x82\xef\xbd\xb1\xe2\x80\xbb"},
        CodeSetCase{"ShiftJisPassedThrough", 4, "userx " + kKanjiShiftJis, "userx " + kKanjiShiftJis}),
    [](const auto& info) { return std::string(info.param.name); });

// The code set is read when a connection starts: a change reaches new connections only.
using CodeSetChangeTest = ServerTest;

TEST_F(CodeSetChangeTest, ReachesNewConnectionsOnly) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient shiftJisClient = connectGreeted();
    workSpace.setSetting("SeverInfo", "Codeset", 5);
    LineClient utf8Client = connectGreeted();

    ASSERT_TRUE(utf8Client.sendLine("userx " + kKanjiUtf8));
    EXPECT_EQ(utf8Client.readLine(), unknownCommandReply("userx " + kKanjiUtf8));
    ASSERT_TRUE(shiftJisClient.sendLine("userx " + kKanjiShiftJis));
    EXPECT_EQ(shiftJisClient.readLine(), unknownCommandReply("userx " + kKanjiShiftJis));
}

} // namespace
} // namespace nalo::systest
