// The dispatcher as a client sees it before login: command names, the unknown-command
// error quoting the received line, and the goodbye commands.
#include "server_test.h"

#include <cctype>

namespace nalo::systest {
namespace {

// One unknown-command case: a name for the test, the raw bytes, and the line the error must quote.
struct UnknownCase {
    const char* name;
    std::string sent;    // bytes sent, line end included
    std::string quoted;  // the line the error quotes
    // Prints only the case name, so failure output does not carry the control and non-ASCII bytes.
    friend void PrintTo(const UnknownCase& c, std::ostream* os) { *os << c.name; }
};

class UnknownCommandTest : public StartedServerTest, public ::testing::WithParamInterface<UnknownCase> {};

TEST_P(UnknownCommandTest, IsAnsweredWithErrorQuotingTheLine) {
    LineClient client = connectGreeted();
    // Raw sending, because each case carries its own line end and control bytes.
    ASSERT_TRUE(client.sendRaw(GetParam().sent));
    EXPECT_EQ(client.readLine(), unknownCommandReply(GetParam().quoted));
    // The connection goes on.
    ASSERT_TRUE(client.sendLine("userx next"));
    EXPECT_EQ(client.readLine(), unknownCommandReply("userx next"));
}

// The cases show several rules. Commands that work after login are unknown before it. Leading and
// trailing blanks are quoted as sent, the CR of CR LF is not quoted, and tabs and other control
// bytes are dropped, while bytes from 0x80 up pass through. The control-byte literal is given its
// length of 17 because it holds a NUL, at which the const char* constructor would stop.
INSTANTIATE_TEST_SUITE_P(
    Names, UnknownCommandTest,
    ::testing::Values(
        UnknownCase{"NameLongerThanACommand", "userx alice\n", "userx alice"},
        UnknownCase{"ChpassHasNoHandler", "chpass x\n", "chpass x"},
        UnknownCase{"QuitAsAPrefix", "quitx\n", "quitx"},
        UnknownCase{"ExitWithDigit", "exit2\n", "exit2"},
        UnknownCase{"MessageBeforeLogin", "msg hi\n", "msg hi"},
        UnknownCase{"MessageUpperCaseBeforeLogin", "MSG hi\n", "MSG hi"},
        UnknownCase{"StateBeforeLogin", "state 1\n", "state 1"},
        UnknownCase{"ListBeforeLogin", "ls\n", "ls"},
        UnknownCase{"SetBeforeLogin", "set\n", "set"},
        UnknownCase{"CallBeforeLogin", "call bob\n", "call bob"},
        UnknownCase{"SiteUrlBeforeLogin", "getsiteurl\n", "getsiteurl"},
        UnknownCase{"LogUrlBeforeLogin", "getlogurl\n", "getlogurl"},
        UnknownCase{"LeadingBlanksKept", "   userx alice\n", "   userx alice"},
        UnknownCase{"TrailingBlanksKept", "userx alice  \n", "userx alice  "},
        UnknownCase{"OnlyBlanks", "   \n", "   "},
        UnknownCase{"CrLfEnd", "userx alice\r\n", "userx alice"},
        UnknownCase{"TabDropped", "user\talice\n", "useralice"},
        UnknownCase{"LeadingTabDropped", "\t userx alice\n", " userx alice"},
        UnknownCase{"ControlBytesDropped", std::string("userx\x01 al\x1bi\0ce\x1f\r\n", 17), "userx alice"},
        UnknownCase{"QuotesNotDoubled", "userx \"a,b\"\n", "userx \"a,b\""},
        UnknownCase{"ShiftJisText", "userx \x83\x5c\x95\x5c\n", "userx \x83\x5c\x95\x5c"},
        UnknownCase{"HalfWidthKana", "userx \xb1\xb2\n", "userx \xb1\xb2"}),
    [](const auto& info) { return std::string(info.param.name); });

class GoodbyeTest : public StartedServerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GoodbyeTest, SaysGoodbyeAndCloses) {
    LineClient client = connectGreeted();
    ASSERT_TRUE(client.sendLine(GetParam()));
    EXPECT_EQ(client.readLine(), kGoodbyeLine);
    EXPECT_EQ(client.readUntilClosed(), "");
}

// Goodbye words match in any letter case and still count with leading blanks or text after them.
INSTANTIATE_TEST_SUITE_P(Names, GoodbyeTest,
                         ::testing::Values("quit", "QUIT", "Logoff", "eXiT", "quit now", "  quit", "exit \t"),
                         [](const auto& info) {
                             // Test names are the index followed by the text, with each
                             // non-alphanumeric byte turned into '_'; for example, index 4 "quit
                             // now" gives "4quit_now".
                             std::string name = std::to_string(info.index);
                             // The unsigned char cast keeps isalnum away from negative values.
                             for (const char c : std::string(info.param)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

using DispatchTest = StartedServerTest;

TEST_F(DispatchTest, GoodbyeEndsTheLinesBehindItInThePacket) {
    LineClient client = connectGreeted();
    // Three lines in one packet.
    ASSERT_TRUE(client.sendRaw("userx a\nquit\nuserx b\n"));
    EXPECT_EQ(client.readLine(), unknownCommandReply("userx a"));
    EXPECT_EQ(client.readLine(), kGoodbyeLine);
    // Nothing follows the goodbye: "userx b" gets no reply.
    EXPECT_EQ(client.readUntilClosed(), "");
}

TEST_F(DispatchTest, ConnectionsAreAnsweredIndependently) {
    LineClient first = connectGreeted();
    LineClient second = connectGreeted();
    // The second client sends first but the first is read first; each reply still reaches its own
    // connection.
    ASSERT_TRUE(second.sendLine("userx second"));
    ASSERT_TRUE(first.sendLine("userx first"));
    EXPECT_EQ(first.readLine(), unknownCommandReply("userx first"));
    EXPECT_EQ(second.readLine(), unknownCommandReply("userx second"));
    ASSERT_TRUE(first.sendLine("quit"));
    EXPECT_EQ(first.readLine(), kGoodbyeLine);
    // After the first client leaves, the second is still served.
    ASSERT_TRUE(second.sendLine("userx still here"));
    EXPECT_EQ(second.readLine(), unknownCommandReply("userx still here"));
}

} // namespace
} // namespace nalo::systest
