// Services around a running call: the reply templates of the group for which a staff
// member talks (`tml`), and the recent chat log of the call (`log`).
#include "conversation_fixture.h"

#include <gtest/gtest.h>

namespace nalo::systest {
namespace {

class CallServicesTest : public ConversationTest {
protected:
    // alice calls `target` and `staff` answers. The lines of ringing and answering are
    // tested with calls; here they are only taken.
    void connectCall(LineClient& alice, LineClient& staff, int callId, const std::string& target) {
        const std::string id = std::to_string(callId);
        alice.sendLine("call " + target + ",,");
        expectLines(alice, {"+OK " + id + "\r\n", "#cmurl " + id + ",,,\r\n"});
        EXPECT_TRUE(staff.readLine().starts_with("#ring " + id + ","));
        staff.sendLine("ata " + id);
        for (int i = 0; i < 3; ++i) staff.readLine();  // "#con" and two "#login"
        for (int i = 0; i < 3; ++i) alice.readLine();
    }

    // alice says `text` in the call; returns her chat-log line (the "#msg" line without its head).
    std::string say(LineClient& alice, LineClient& other, int callId, const std::string& text) {
        alice.sendLine("msg " + std::to_string(callId) + "," + text);
        const std::string line = alice.readLine();
        EXPECT_EQ(alice.readLine(), kOk);
        other.readLine();
        EXPECT_TRUE(line.starts_with("#msg ")) << line;
        return line.substr(line.find(',') + 1);
    }

    void hangUp(LineClient& alice, LineClient& other, int callId) {
        const std::string id = std::to_string(callId);
        alice.sendLine("ath " + id);
        expectLines(alice, {kOk, "#disc " + id + "\r\n"});
        expectLines(other, {"#logout " + id + ",alice\r\n", "#disc " + id + "\r\n"});
    }
};

TEST_F(CallServicesTest, StaffOfAGroupGetItsTemplatesAndOthersAreRefused) {
    directory.addGroup("help", {}, {"bob", "carol"}).addGroup("sales", {}, {"dave"});
    // Every non-empty line is a template, comment-like ones too; the last has no line end.
    workSpace.writeFile("Profile/Group/help/Template.txt", "Hello, how can I help?\r\n[Opening]\r\n\r\n"
                                                          ";closing \"bye\"\r\n" +
                                                              sjis("少々お待ちください") + "\nlast");
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    LineClient dave = loggedIn("dave");
    const std::vector<std::string> templates = {"+OK\r\n",
                                                "#tml 1,\"Hello, how can I help?\"\r\n",
                                                "#tml 1,\"[Opening]\"\r\n",
                                                "#tml 1,\";closing \"\"bye\"\"\"\r\n",
                                                "#tml 1,\"" + sjis("少々お待ちください") + "\"\r\n",
                                                "#tml 1,\"last\"\r\n",
                                                "#tml 1,\r\n"};

    alice.sendLine("call help/,,");
    expectLines(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_TRUE(bob.readLine().starts_with("#ring 1,"));
    EXPECT_TRUE(carol.readLine().starts_with("#ring 1,"));
    carol.sendLine("tml 1");  // rung for the group: she talks for it already
    EXPECT_LINES(carol, templates);

    bob.sendLine("ata 1");
    for (int i = 0; i < 3; ++i) bob.readLine();
    for (int i = 0; i < 3; ++i) alice.readLine();
    EXPECT_EQ(carol.readLine(), "#noc 1\r\n");
    bob.sendLine("tml 1");
    EXPECT_LINES(bob, templates);

    for (const char* line : {"tml 1", "tml 2", "tml", "tml 0"}) {
        SCOPED_TRACE(std::string("alice: ") + line);  // the caller talks for no group
        alice.sendLine(line);
        EXPECT_EQ(alice.readLine(), kFailed);
    }
    carol.sendLine("tml 1");  // no longer in the call
    EXPECT_EQ(carol.readLine(), kFailed);

    connectCall(alice, dave, 2, "sales/");  // a group without templates
    dave.sendLine("tml 2");
    EXPECT_LINES(dave, {kOk, "#tml 2,\r\n"});
    connectCall(carol, bob, 3, "bob");  // called directly: no group
    bob.sendLine("tml 3");
    EXPECT_EQ(bob.readLine(), kFailed);
}

TEST_F(CallServicesTest, LogSendsTheChatLogOfTheRunningCallToItsParticipants) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    connectCall(alice, bob, 1, "bob");

    bob.sendLine("log 1");  // nothing said yet: no chat log
    EXPECT_EQ(bob.readLine(), kOk);
    EXPECT_QUIET(bob);

    const std::string first = say(alice, bob, 1, "one");
    const std::string second = say(alice, bob, 1, "\"two, 2\"");
    bob.sendLine("log 1");
    EXPECT_LINES(bob, {kOk, "#log 1," + first, "#log 1," + second});
    alice.sendLine("log 1");
    EXPECT_LINES(alice, {kOk, "#log 1," + first, "#log 1," + second});

    for (const char* line : {"log 0", "log 2", "log"}) {
        SCOPED_TRACE(line);
        bob.sendLine(line);
        EXPECT_EQ(bob.readLine(), kFailed);
    }
    carol.sendLine("log 1");  // not in the call
    EXPECT_EQ(carol.readLine(), kFailed);
}

// Where byte length - 4096 of a long chat log falls, and the first line then sent.
enum class Cut { InsideALine, OnALineStart, OnALineEnd };

struct LongLogCase {
    const char* name;
    Cut cut;
};

TEST_F(CallServicesTest, LogOfALongChatSendsTheWholeLinesOfItsLast4096Bytes) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    const std::vector<LongLogCase> cases = {
        {"cut inside a line: that line is sent whole", Cut::InsideALine},
        {"cut on a line's first byte: that line is the first", Cut::OnALineStart},
        {"cut on a line's CR: the next line is the first", Cut::OnALineEnd},
    };
    int callId = 0;
    for (const LongLogCase& c : cases) {
        SCOPED_TRACE(c.name);
        ++callId;
        connectCall(alice, bob, callId, "bob");
        std::vector<std::string> log;
        std::size_t size = 0;
        for (int i = 0; i < 20; ++i) {
            log.push_back(say(alice, bob, callId, std::string(200, static_cast<char>('a' + i))));
            size += log.back().size();
        }
        // The line that starts at least 2500 bytes before the end; the last message then
        // brings the cut to a chosen byte of it.
        std::size_t line = log.size(), lineStart = size;
        while (size - lineStart < 2500) lineStart -= log[--line].size();
        const std::size_t cut = lineStart + (c.cut == Cut::InsideALine    ? 5
                                             : c.cut == Cut::OnALineStart ? 0
                                                                          : log[line].size() - 2);
        const std::size_t lastLineSize = 4096 + cut - size;
        const std::string lastLineHead = "21," + log[0].substr(2, log[0].find(',', 2) - 2) + ",alice,,\"Alice A\",,,,\"";
        ASSERT_LT(lastLineHead.size() + 3, lastLineSize);
        log.push_back(say(alice, bob, callId, std::string(lastLineSize - lastLineHead.size() - 3, 'z')));
        ASSERT_EQ(log.back().size(), lastLineSize) << log.back();
        ASSERT_EQ(log[line][cut - lineStart] == '\r', c.cut == Cut::OnALineEnd);

        bob.sendLine("log " + std::to_string(callId));
        std::vector<std::string> expected = {kOk};
        for (std::size_t i = c.cut == Cut::OnALineEnd ? line + 1 : line; i < log.size(); ++i)
            expected.push_back("#log " + std::to_string(callId) + "," + log[i]);
        EXPECT_LINES(bob, expected);
        EXPECT_QUIET(bob);
        hangUp(alice, bob, callId);
    }
}

} // namespace
} // namespace nalo::systest
