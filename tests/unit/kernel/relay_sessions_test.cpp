// Relay sessions through the automation interface's SendCommand: keys nobody can guess,
// the answers to keys that name no live session, and output that never gets lost.
#include "Kernel/core/line_session.h"
#include "Kernel/core/text.h"
#include "Kernel/core/vesk.h"
#include "Kernel/directory/automation.h"
#include "Platform/message_loop.h"
#include "started_kernel.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

using namespace nalo::kernel;

namespace {

// Command number passed both to VeskComFunction and to outputCapacity, so the buffer is sized for
// the same command that fills it.
constexpr int kSendCommand = 136;

class RelaySessions : public nalo::kernel::testing::StartedKernel {
protected:
    // The buffer is prefilled with 0x7F, so the returned text ends only at a NUL the call wrote
    // itself. The call must return 0, and the peer address is fixed at 10.0.0.5.
    static std::string sendCommand(std::string key, std::string line) {
        std::string address = "10.0.0.5";
        std::vector<char> out(automation::outputCapacity(kSendCommand), '\x7F');
        EXPECT_EQ(VeskComFunction(kSendCommand, key.data(), line.data(), address.data(), out.data(), nullptr), 0);
        return out.data();
    }
    // An empty key with an empty line opens a session and answers with its key.
    static std::string newKey() { return sendCommand("", ""); }
    // The number before '-' is the 1-based slot, so a key beginning "3-" names slot 2; stoi stops
    // reading at the dash.
    static TalkSession* sessionOf(const std::string& key) {
        return server().session(static_cast<std::size_t>(std::stoi(key) - 1));
    }
    std::string eventLogs() const {
        std::string all;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(workSpace / "Log"))
            if (entry.path().filename() == "Event.log") {
                std::ifstream file(entry.path(), std::ios::binary);
                all.append(std::istreambuf_iterator<char>(file), {});
            }
        return all;
    }
};

TEST_F(RelaySessions, KeyIsThePositionAndSixteenRandomHexDigits) {
    const std::regex keyForm("([1-9][0-9]*)-([0-9A-F]{16})");
    std::smatch first, second;
    const std::string a = newKey(), b = newKey();
    ASSERT_TRUE(std::regex_match(a, first, keyForm)) << a;
    ASSERT_TRUE(std::regex_match(b, second, keyForm)) << b;
    // Two keys made in a row differ in their random part.
    EXPECT_NE(first[2].str(), second[2].str());
    ASSERT_NE(sessionOf(a), nullptr);
    EXPECT_EQ(sessionOf(a)->number() + 1, std::stoi(first[1].str()));
    EXPECT_EQ(sessionOf(a)->relayKey, a);
}

TEST_F(RelaySessions, ForgedKeyWithTheRightPositionGetsOnlyClose) {
    const std::string key = newKey();
    const std::string position = key.substr(0, key.find('-'));
    std::string oneDigitOff = key;
    oneDigitOff.back() = oneDigitOff.back() == '0' ? '1' : '0';
    // Changing one digit, zeroing the secret, dropping it, or adding or cutting a character all
    // fail the same way. The real key still gets the greeting afterwards, so the forged quit never
    // reached the session.
    for (const std::string& forged : {oneDigitOff, position + "-0000000000000000", position, position + "-",
                                      key + "0", key.substr(0, key.size() - 1)}) {
        EXPECT_EQ(sendCommand(forged, "quit"), "#close\r\n") << forged;
    }
    EXPECT_EQ(sendCommand(key, ""), server().greeting());
}

TEST_F(RelaySessions, KeysThatNameNoLiveRelaySessionGetOnlyClose) {
    const std::string closed = newKey();
    // This first exchange takes the greeting, so the quit below is answered as a command.
    sendCommand(closed, "");
    EXPECT_EQ(sendCommand(closed, "quit"), "+OK Bye NALO Talk Server.\r\n");
    EXPECT_EQ(sessionOf(closed), nullptr);
    EXPECT_EQ(sendCommand(closed, ""), "#close\r\n");  // its slot is free

    const std::string reusing = newKey();
    // The new session takes the freed slot, so the old key names a live slot whose random part no
    // longer matches.
    EXPECT_EQ(std::stoi(reusing), std::stoi(closed));
    EXPECT_EQ(sendCommand(closed, ""), "#close\r\n");  // its slot holds another session
    EXPECT_EQ(sendCommand("99999-0123456789ABCDEF", ""), "#close\r\n");  // beyond the table
    EXPECT_EQ(sendCommand(reusing, ""), server().greeting());
}

TEST_F(RelaySessions, OutputLargerThanTheBufferComesInTwoExchangesCutAtALineEnd) {
    const std::string key = newKey();
    sendCommand(key, "");
    std::string sent;
    // Each line is 64 to 66 bytes, so the loop stops just past 60,000 queued bytes.
    for (int number = 0; sent.size() < 60'000; ++number) {
        const std::string line = "#msg line " + std::to_string(number) + " " + std::string(50, 'm') + "\r\n";
        sessionOf(key)->send(line);
        sent += line;
    }
    const std::string first = sendCommand(key, "");
    // Staying below the buffer size leaves room for the terminating NUL, and the cut falls after a
    // CRLF. The two parts join to exactly what was sent, and a third exchange is empty.
    EXPECT_LT(first.size(), automation::outputCapacity(kSendCommand));
    EXPECT_TRUE(first.ends_with("\r\n"));
    const std::string second = sendCommand(key, "");
    EXPECT_EQ(first + second, sent);
    EXPECT_EQ(sendCommand(key, ""), "");
}

TEST_F(RelaySessions, QueueNobodyPollsPastTheBoundClosesTheSession) {
    const std::string key = newKey();
    sendCommand(key, "");
    TalkSession* session = sessionOf(key);
    const SessionHandle handle = session->handle();
    const std::string line = std::string(1000, 'q') + "\r\n";
    // Lines are queued until send stops returning 1; the size bound stops the loop if send never
    // refuses.
    std::size_t queued = 0;
    while (queued <= LineSession::kMaxUnsentOutput + line.size() && session->send(line) == 1) queued += line.size();
    EXPECT_LE(queued, LineSession::kMaxUnsentOutput);
    // The session closes at once but stays in the table until the message loop runs; its key
    // already gets only #close.
    EXPECT_FALSE(session->isOpen());
    EXPECT_EQ(sendCommand(key, ""), "#close\r\n");

    nalo::platform::MessageLoop::instance().context().poll();  // the close comes after the event
    EXPECT_EQ(server().session(handle), nullptr);
    EXPECT_EQ(sendCommand(key, ""), "#close\r\n");
    EXPECT_NE(eventLogs().find(" 000050 "), std::string::npos);
}

TEST(TakeableOutput, WholeLinesFirstAndNeverHalfACharacter) {
    const struct {
        std::string_view text;
        std::size_t limit;
        std::size_t expected;
    } cases[] = {
        {"abc", 5, 3},
        {"abc", 3, 3},
        {"ab\r\ncd\r\nef", 9, 8},
        {"ab\r\ncd\r\nef", 7, 4},
        {"abcdef", 4, 4},
        {"ab\x82\xA0", 3, 2},
        {"\x82\xA0\x82\xA0z", 3, 2},
        {"\x82\xA0\x82\xA0z", 4, 4},
        {"abc", 0, 0},
    };
    // The result is the number of bytes to hand over: all the text if it fits, otherwise up to the
    // last CRLF inside the limit (8 and 4 above), otherwise the limit itself. It steps back a byte
    // when the limit would split a double-byte pair, so a limit of 3 gives 2 when a pair occupies
    // bytes 2 and 3.
    for (const auto& c : cases) EXPECT_EQ(takeableOutput(c.text, c.limit), c.expected) << c.text << " " << c.limit;
}

} // namespace
