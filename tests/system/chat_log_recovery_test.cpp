// A server killed while calls run leaves their chat logs without month-index records;
// the next start gives each of them one, built from the log, and says how many.
#include "conversation_fixture.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace nalo::systest {
namespace {

constexpr long kDay = 86400;

// The server clock of a "#msg" line (its third field).
long msgClock(const std::string& line) {
    const std::size_t numberEnd = line.find(',', line.find(',') + 1);
    return std::strtol(line.c_str() + numberEnd + 1, nullptr, 10);
}

std::string joined(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields) text += field + ",";
    return text;
}

class ChatLogRecoveryTest : public ConversationTest {
protected:
    ChatLogRecoveryTest() { directory.addGroup("help", {{"UserName", "Help Desk"}}, {"dave"}); }

    // `caller` calls `target`, `answerer` answers, and each says one line; the call goes
    // on. Returns the two "#msg" lines.
    std::vector<std::string> openCall(LineClient& caller, LineClient& answerer, int callId, const std::string& target) {
        const std::string id = std::to_string(callId);
        caller.sendLine("call " + target + ",,");
        expectLines(caller, {"+OK " + id + "\r\n", "#cmurl " + id + ",,,\r\n"});
        EXPECT_TRUE(answerer.readLine().starts_with("#ring " + id + ","));
        answerer.sendLine("ata " + id);
        for (int i = 0; i < 3; ++i) {  // "#con" and two "#login" each
            answerer.readLine();
            caller.readLine();
        }
        std::vector<std::string> said;
        for (LineClient* speaker : {&caller, &answerer}) {
            LineClient& listener = speaker == &caller ? answerer : caller;
            speaker->sendLine("msg " + id + ",line of call " + id);
            said.push_back(speaker->readLine());
            EXPECT_EQ(speaker->readLine(), kOk);
            listener.readLine();
        }
        return said;
    }

    // The records of the month whose log number is `logNumber`.
    std::vector<std::string> recordsOf(std::time_t month, int logNumber) const {
        std::vector<std::string> found;
        for (const std::string& record : monthIndexRecords(workSpace, month))
            if (record.starts_with(std::to_string(logNumber) + ",")) found.push_back(record);
        return found;
    }

    // Waits until the chat log holds both lines of its call (lines are written in batches;
    // read past the lock that keeps the viewer out while the call runs).
    bool chatLogHoldsBothLines(std::time_t month, int logNumber) const {
        return waitUntil([&] {
            std::ifstream file(workSpace.path(chatLogFile(month, logNumber)), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            return text.find("\r\n2,") != std::string::npos && text.ends_with("\r\n");
        });
    }
};

TEST_F(ChatLogRecoveryTest, CallsCutOffByAKillGetTheirRecordAtTheNextStartOnce) {
    const std::time_t month = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    LineClient dave = loggedIn("dave");

    openCall(alice, bob, 1, "bob");
    alice.sendLine("ath 1");  // ended: recorded as always
    expectLines(alice, {kOk, "#disc 1\r\n"});
    expectLines(bob, {"#logout 1,alice\r\n", "#disc 1\r\n"});
    const std::vector<std::string> userCall = openCall(alice, bob, 2, "bob");
    const std::vector<std::string> groupCall = openCall(carol, dave, 3, "help/");
    ASSERT_TRUE(chatLogHoldsBothLines(month, 2));
    ASSERT_TRUE(chatLogHoldsBothLines(month, 3));
    ASSERT_EQ(server.stop(SIGKILL).kind, ExitStatus::Kind::Signalled);
    ASSERT_EQ(monthIndexRecords(workSpace, month).size(), 1u);

    ASSERT_NO_FATAL_FAILURE(startServer());
    const long userStart = msgClock(userCall[0]), userEnd = msgClock(userCall[1]);
    const long groupStart = msgClock(groupCall[0]), groupEnd = msgClock(groupCall[1]);
    const std::string noTransfers(50, ',');
    const std::vector<std::string> expected = {
        joined({"2", std::to_string(userStart), std::to_string(userEnd), "1", std::to_string(userEnd + 31 * kDay), "",
                "", "", "", "", "alice", "", "\"Alice A\"", "", "", "", "", "", "", "", "", "", "bob", "\"Bobby\"", "",
                "", "", "", "", ""}) + noTransfers + "\r\n",
        joined({"3", std::to_string(groupStart), std::to_string(groupEnd), "1", std::to_string(groupEnd + 31 * kDay),
                "", "", "", "", "", "carol", "", "\"Carol C\"", "", "", "", "", "", "", "", "help/", "\"Help Desk\"",
                "dave", "\"Dave D\"", "", "", "", "", "", ""}) + noTransfers + "\r\n",
    };
    for (int logNumber = 1; logNumber <= 3; ++logNumber)
        EXPECT_EQ(recordsOf(month, logNumber).size(), 1u) << "log " << logNumber;
    EXPECT_EQ(recordsOf(month, 2), std::vector<std::string>{expected[0]});
    EXPECT_EQ(recordsOf(month, 3), std::vector<std::string>{expected[1]});
    const std::vector<EventLine> recovered = eventsWithCode("000032");
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0].text, sjis("異常終了した通話の記録を補いました。件数:2"));

    stopServer();
    ASSERT_NO_FATAL_FAILURE(startServer());
    EXPECT_EQ(monthIndexRecords(workSpace, month).size(), 3u);
    EXPECT_EQ(recordsOf(month, 2), std::vector<std::string>{expected[0]});
    EXPECT_EQ(eventsWithCode("000032").size(), 1u);
}

} // namespace
} // namespace nalo::systest
