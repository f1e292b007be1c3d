// Chat logs: the chat-log file of a call, the month-index record of an ended call, the
// keep flag and keep days of users and groups, the switches that turn logging off, and
// the log-number counter.
#include "conversation_fixture.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace nalo::systest {
namespace {

// Seconds per day. Expiry fields are the end time plus keep days times this value.
constexpr long kDay = 86400;

// The text of a record's fields, each followed by a comma.
std::string joined(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields) text += field + ",";
    return text;
}

// Fifty empty trailing fields. With the 30 fields that joined closes, the record has 80 commas,
// which matches the 81 fields checked after rawFields.
const std::string kNoTransfers = std::string(50, ',');

// Each test starts the server itself with startServer after adjusting work-space settings or
// directory groups, because settings written before the start are the ones it begins with.
class ChatLogTest : public ConversationTest {
protected:
    // alice calls `target` with `subject`, bob answers, alice says each of `texts` and
    // hangs up; returns the "#msg" lines of the call. The lines of ringing and answering
    // are tested with calls; here they are only taken.
    std::vector<std::string> talk(LineClient& alice, LineClient& bob, int callId, const std::string& target,
                                  const std::string& subject, const std::vector<std::string>& texts) {
        // The call id doubles as the expected log number in the tests below that start from an
        // empty counter.
        const std::string id = std::to_string(callId);
        alice.sendLine("call " + target + "," + subject + ",");
        expectLines(alice, {"+OK " + id + "\r\n", "#cmurl " + id + ",,,\r\n"});
        EXPECT_TRUE(bob.readLine().starts_with("#ring " + id + ","));
        bob.sendLine("ata " + id);
        // bob's "#con" and two "#login" lines are drained so his next read is the ring or message
        // of the next step.
        for (int i = 0; i < 3; ++i) bob.readLine();  // "#con" and two "#login"
        // alice gets the same three lines. They are kept in `got`, and msgLines later filters out
        // everything but "#msg".
        std::vector<std::string> got = {alice.readLine(), alice.readLine(), alice.readLine()};
        // A non-empty subject arrives as alice's first "#msg", echoed to her, followed by "+OK"
        // and one line for bob.
        if (!subject.empty()) {  // sent as her first message
            got.push_back(alice.readLine());
            EXPECT_EQ(alice.readLine(), kOk);
            bob.readLine();
        }
        for (const std::string& text : texts) {
            alice.sendLine("msg " + id + "," + text);
            got.push_back(alice.readLine());
            EXPECT_EQ(alice.readLine(), kOk);
            bob.readLine();
        }
        // Hanging up ends the call, which is what writes the month-index record the tests then
        // read.
        alice.sendLine("ath " + id);
        expectLines(alice, {kOk, "#disc " + id + "\r\n"});
        expectLines(bob, {"#logout " + id + ",alice\r\n", "#disc " + id + "\r\n"});
        return msgLines(got);
    }
};

TEST_F(ChatLogTest, EndedCallLeavesItsChatLogAndOneExactRecord) {
    workSpace.writeFile("Log/Annals.ini", "[LogInfo]\r\nID=41\r\n");
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");

    // The subject and the second text are quoted with commas and doubled quotes. The three "#msg"
    // lines are the subject plus the two texts.
    const auto lines = talk(alice, bob, 1, "bob", "\"Plans, 2024\"", {"one", "\"two, \"\"2\"\"\""});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(workSpace.readFile(chatLogFile(before, 42)), chatLogText(lines));
    EXPECT_EQ(lastLogNumber(workSpace), 42);

    const auto records = monthIndexRecords(workSpace, before);
    ASSERT_EQ(records.size(), 1u);
    const auto fields = rawFields(records[0]);
    ASSERT_EQ(fields.size(), 81u) << records[0];
    // Created and ended times are only bounded by the clock around the call, so the exact record
    // reuses them as read.
    const long created = std::stol(fields[1]);
    const long ended = std::stol(fields[2]);
    EXPECT_GE(created, before);
    EXPECT_GE(ended, created);
    EXPECT_LE(ended, std::time(nullptr));
    // With no keep days configured here, the expiry is ended + 31 days. For example, ended 1000000
    // gives 3678400.
    EXPECT_EQ(records[0], joined({"42", fields[1], fields[2], "1", std::to_string(ended + 31 * kDay), "", "", "", "", "",
                                  "alice", "0", "\"Alice A\"", "\"Plans, 2024\"", "127.0.0.1", "", "", "", "", "", "",
                                  "\"\"", "bob", "\"Bobby\"", "127.0.0.1", "", "", "", "", ""}) +
                              kNoTransfers + "\r\n");

    // An empty subject adds no message, and the counter moves from 42 to 43.
    talk(alice, bob, 2, "bob", "", {"again"});  // the counter goes on
    EXPECT_EQ(lastLogNumber(workSpace), 43);
    EXPECT_TRUE(workSpace.exists(chatLogFile(before, 43)));
    EXPECT_EQ(monthIndexRecords(workSpace, before).size(), 2u);
}

TEST_F(ChatLogTest, RecordNamesTheNicknameTheGroupAndTheAnswererWithoutGroupContext) {
    // The group's name contains quotes, so field 21 must hold it quoted with doubled inner quotes.
    directory.addGroup("help", {{"UserName", "Help \"Desk\""}, {"DefShowStaffHandle", "Staff"}}, {"bob"});
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    // alice calls the group with a quoted subject and the nickname "Ali, Q".
    alice.sendLine("call help/,\"say \"\"x\"\"\",\"Ali, Q\"");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,1,\"Ali, Q\",help/,\"say \"\"x\"\"\"\r\n"});
    bob.sendLine("ata 1");
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,help/,0,\"Staff\"\r\n", "#login 1,alice,,1,\"Ali, Q\"\r\n",
                       "#msg 1,1,T,alice,,\"Ali, Q\",,,,\"say \"\"x\"\"\"\r\n"});
    bob.sendLine("ath 1");
    EXPECT_LINES(bob, {kOk, "#disc 1\r\n"});
    const auto fields = rawFields(monthIndexRecord(workSpace, before, 1));
    ASSERT_EQ(fields.size(), 81u);
    // Fields 10 to 14: caller id, a flag set to 1 here as in the "#login" line, the nickname, the
    // subject and the address.
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 10, fields.begin() + 15),
              (std::vector<std::string>{"alice", "1", "\"Ali, Q\"", "\"say \"\"x\"\"\"", "127.0.0.1"}));
    // Fields 20 to 24: group target and name, then the answerer bob with his own name "Bobby", not
    // the "Staff" handle shown at login.
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 20, fields.begin() + 25),
              (std::vector<std::string>{"help/", "\"Help \"\"Desk\"\"\"", "bob", "\"Bobby\"", "127.0.0.1"}));
}

TEST_F(ChatLogTest, CallWithoutMessagesHasNoChatLog) {
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    // Without messages no file is made, yet log number 1 is still used.
    talk(alice, bob, 1, "bob", "", {});
    EXPECT_FALSE(workSpace.exists(chatLogFile(before, 1)));
    EXPECT_EQ(lastLogNumber(workSpace), 1);
    const auto fields = rawFields(monthIndexRecord(workSpace, before, 1));
    ASSERT_EQ(fields.size(), 81u);
    EXPECT_EQ(fields[3], "0");
    EXPECT_EQ(fields[4], std::to_string(std::stol(fields[2]) + 31 * kDay));  // the keep days still count
}

TEST_F(ChatLogTest, UnsavedChatLogIsWrittenDuringTheCallAndDeletedAtItsEnd) {
    // ChatLogSaved 0 means the log is written while the call runs but removed when it ends.
    workSpace.setSetting("SeverInfo", "ChatLogSaved", 0);
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    alice.sendLine("call bob,hello,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    bob.readLine();
    bob.sendLine("ata 1");
    EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,,0,\"Bobby\"\r\n",
                         "#msg 1,1,T,alice,,\"Alice A\",,,,\"hello\"\r\n", kOk});
    // The line reaches the file while the call runs, in a batch soon after it was said
    // (read past the lock that keeps the viewer out until the call ends).
    EXPECT_TRUE(waitUntil([&] {
        std::ifstream file(workSpace.path(chatLogFile(before, 1)), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return text.find("\"hello\"\r\n") != std::string::npos;
    }));
    alice.sendLine("ath 1");
    EXPECT_LINES(alice, {kOk, "#disc 1\r\n"});
    EXPECT_FALSE(workSpace.exists(chatLogFile(before, 1)));
    const auto fields = rawFields(monthIndexRecord(workSpace, before, 1));
    ASSERT_EQ(fields.size(), 81u);
    // An unsaved log leaves both the keep flag and the expiry at 0.
    EXPECT_EQ(fields[3], "0");
    EXPECT_EQ(fields[4], "0");
}

// Keep flag and keep days of a call: a group's own settings, else the server's.
struct KeepCase {
    // Call target; a trailing '/' marks a group.
    const char* target;
    bool kept;          // flag 1 and the chat log stays on disk
    long keepDays;      // 0: expiry 0
};

TEST_F(ChatLogTest, KeepFlagAndDaysComeFromTheGroupOrTheServer) {
    // Server keep days are 5. Each group overrides only the keys it sets.
    workSpace.setSetting("SeverInfo", "ChatLogSaveDay", 5);
    directory.addGroup("week", {{"UserName", "Week"}, {"ChatLogSaveDay", "7"}}, {"bob"})
        .addGroup("zero", {{"UserName", "Zero"}, {"ChatLogSaved", "1"}, {"ChatLogSaveDay", "0"}}, {"bob"})
        .addGroup("off", {{"UserName", "Off"}, {"ChatLogSaved", "0"}, {"ChatLogSaveDay", "9"}}, {"bob"});
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    const std::vector<KeepCase> cases = {
        {"week/", true, 7}, {"zero/", true, 0}, {"off/", false, 0}, {"bob", true, 5}};
    int logNumber = 0;
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.target);
        // Log numbers run 1 to 4 in case order, since each talk ends one call.
        ++logNumber;
        talk(alice, bob, logNumber, c.target, "", {"hi"});
        EXPECT_EQ(workSpace.exists(chatLogFile(before, logNumber)), c.kept);
        const auto fields = rawFields(monthIndexRecord(workSpace, before, logNumber));
        ASSERT_EQ(fields.size(), 81u);
        EXPECT_EQ(fields[3], c.kept ? "1" : "0");
        EXPECT_EQ(fields[4], c.keepDays == 0 ? "0" : std::to_string(std::stol(fields[2]) + c.keepDays * kDay));
        const std::string target = c.target;
        // Field 20 holds the group target for group calls and is empty for the user call.
        EXPECT_EQ(fields[20], target.ends_with("/") ? target : "");
    }
    // Field 21 of the "week" call holds that group's quoted name.
    EXPECT_EQ(rawFields(monthIndexRecord(workSpace, before, 1))[21], "\"Week\"");
}

TEST_F(ChatLogTest, SwitchesTurnChatLogsAndRecordsOff) {
    // Annals 0: the call keeps its record, but no chat log is written and the keep flag is 0.
    workSpace.setSetting("LogFile", "Annals", 0);
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");

    talk(alice, bob, 1, "bob", "", {"not written"});
    EXPECT_FALSE(workSpace.exists(chatLogFile(before, 1)));
    auto fields = rawFields(monthIndexRecord(workSpace, before, 1));
    ASSERT_EQ(fields.size(), 81u);
    EXPECT_EQ(fields[3], "0");

    workSpace.setSetting("LogFile", "Annals", 1);  // read at each use
    // LoginLog 0 stops the month-index record even though Annals is back on, so the record count
    // stays 1 while the counter still moves to 2.
    workSpace.setSetting("LogFile", "LoginLog", 0);
    talk(alice, bob, 2, "bob", "", {"written"});
    EXPECT_TRUE(workSpace.exists(chatLogFile(before, 2)));
    EXPECT_EQ(monthIndexRecords(workSpace, before).size(), 1u);
    EXPECT_EQ(lastLogNumber(workSpace), 2);
}

} // namespace
} // namespace nalo::systest
