/*
 * Covers a call's chat log and its month index. Log numbers come from the counter in Annals.ini.
 * Each call's lines go to a ten-digit numbered file in the month folder of its creation time. At
 * the end of a call, one record is appended to that month's Annals.log, with fixed field positions
 * and five transfer slots. A daily cleanup marks expired records and deletes their chat logs. The
 * fixtures provide a log work space with a settable clock, and newCall sets up calls the way call
 * set-up does.
 */
#include "../platform/temp_folder.h"
#include "log_work_space.h"
#include "Kernel/conversation/call.h"
#include "Kernel/conversation/chat_log.h"
#include "Kernel/conversation/chat_log_paths.h"
#include "Kernel/conversation/month_index.h"
#include "Kernel/core/work_space.h"
#include "Kernel/core/text.h"
#include "Platform/clock.h"
#include "Platform/shift_jis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace nalo::kernel;
namespace fs = std::filesystem;
using nalo::platform::testing::readFileBytes;
using nalo::platform::testing::writeFileBytes;

namespace {

constexpr std::time_t kDay = 86400;

// Builds a UTC time with timegm, so the local time zone plays no part.
std::time_t at(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return timegm(&tm);
}

std::string number(std::time_t time) { return std::to_string(static_cast<long long>(time)); }

// The index-th comma-separated field as written (quotes kept); the test data holds no
// commas inside quotes.
std::string rawField(const std::string& record, std::size_t index) {
    std::size_t start = 0;
    // Fields are counted from 0, so index 3 is the fourth field. In "7,100,200,1,..." it is "1".
    for (std::size_t i = 0; i < index; ++i) start = record.find(',', start) + 1;
    return record.substr(start, record.find(',', start) - start);
}

// Splits at CRLF and drops the line ends. Each line is expected to end with CRLF.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class ChatLogTest : public nalo::kernel::testing::LogWorkSpace {
protected:
    static constexpr std::time_t kCreated = 1706745600;  // 2024-02-01 00:00:00 UTC

    // The clock starts 600 seconds after kCreated, still in February 2024.
    ChatLogTest() : LogWorkSpace(kCreated + 600) {}

    void SetUp() override {
        LogWorkSpace::SetUp();
        // Clears the remembered cleanup day, so a run in an earlier test cannot make this test's
        // cleanup skip.
        resetChatLogCleanup();
    }

    bool logExists(const std::string& relative) const { return fs::exists(folders().log + relative); }

    // Writes the given lines as the LogFile section of SeverInfo.ini.
    void settings(const std::string& logFileSection) const {
        writeProfile("SeverInfo.ini", "[LogFile]\r\n" + logFileSection);
    }

    // A call as call set-up leaves it: created, keep settings chosen (a keep flag of 0
    // keeps 0 days), log number assigned.
    Call newCall(int keepFlag = 1, int keepDays = 31, std::time_t created = kCreated) const {
        Call call;
        call.id = 1;
        call.created = created;
        call.keepFlag = keepFlag;
        call.keepDays = keepFlag == 0 ? 0 : keepDays;
        call.callerId = "alice";
        call.subject = "hello";
        // Each call raises the stored counter by one.
        call.logNumber = *issueLogNumber();
        // The result is dropped. The call is there so that the month folder exists.
        chat_log_paths::monthFolder(call.created);
        return call;
    }
};

TEST_F(ChatLogTest, LogNumbersStartAtOneAndKeepRising) {
    EXPECT_EQ(newCall().logNumber, 1);
    EXPECT_EQ(newCall().logNumber, 2);
    EXPECT_EQ(newCall().logNumber, 3);
    // The counter is stored as the last number issued.
    EXPECT_NE(readLog("Annals.ini").find("ID=3\r\n"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(folders().log + "2024/02"));
}

TEST_F(ChatLogTest, LogNumbersContinueTheStoredCounter) {
    // A stored 41 yields 42, and the file is rewritten with 42.
    writeLog("Annals.ini", "[LogInfo]\r\nID=41\r\n");
    EXPECT_EQ(newCall().logNumber, 42);
    EXPECT_EQ(readLog("Annals.ini"), "[LogInfo]\r\nID=42\r\n");
}

TEST_F(ChatLogTest, MonthIndexRecordHoldsTheWholeCall) {
    writeProfile("User/alice/Property.ini", "[UserInfo]\r\nUserHandleName=Alice\r\n");
    writeProfile("User/bob/Property.ini", "[UserInfo]\r\nUserHandleName=Bobby\r\n");
    writeProfile("User/carol/Property.ini", "[UserInfo]\r\nUserHandleName=Caro\r\n");
    // Dave's name is hidden: his transfer below carries an empty quoted name.
    writeProfile("User/dave/Property.ini", "[UserInfo]\r\nUserHandleName=Dave\r\nUserHandleNameOpen=0\r\n");
    writeProfile("Group/sales/Property.ini", "[UserInfo]\r\nUserName=Sales Desk\r\n");

    Call call;
    call.logNumber = 7;
    call.created = kCreated;
    call.keepFlag = 1;
    call.keepDays = 31;
    call.callerId = "alice";
    call.callerAddress = "10.0.0.1";
    call.nicknameFlag = 1;
    call.callerNickname = "Ali";
    call.subject = "say \"hi\"";
    call.targetId = "sales/";
    call.targetKind = 2;
    call.answererId = "bob";
    call.answererAddress = "10.0.0.2";
    // Each transfer holds staff id, address, group, a number and a time.
    call.transfers.push_back({"carol", "10.0.0.3", "sales/", 9, kCreated + 60});
    call.transfers.push_back({"dave", "10.0.0.4", "", 10, kCreated + 120});
    const std::time_t end = kCreated + 300;

    // Fields 1 to 5 are log number, created, end, recorded flag and expiry. Field 12 is the
    // nickname flag and field 14 the subject with doubled quotes. Each transfer is ten fields:
    // time, number, group, group name, staff id, staff name, address and three empty fields.
    // Dave's empty group gives an empty group name.
    const std::string expected = "7," + number(kCreated) + "," + number(end) + ",1," + number(end + 31 * kDay) +
                                 ",,,,,,"                                                   // fields 6-10
                                 "alice,1,\"Ali\",\"say \"\"hi\"\"\",10.0.0.1,,,,,,"        // 11-20
                                 "sales/,\"Sales Desk\",bob,\"Bobby\",10.0.0.2,,,,,,"       // 21-30
                                 + number(kCreated + 60) + ",9,sales/,\"Sales Desk\",carol,\"Caro\",10.0.0.3,,,," +
                                 number(kCreated + 120) + ",10,,\"\",dave,\"\",10.0.0.4,,,," +
                                 std::string(3 * 10, ',') + "\r\n";  // three absent transfers
    EXPECT_EQ(monthIndexRecord(call, end), expected);
}

TEST_F(ChatLogTest, CallerAndTargetNamesFollowTheirFlags) {
    writeProfile("User/alice/Property.ini", "[UserInfo]\r\nUserHandleName=Alice\r\n");
    struct Case {
        const char* what;
        int nicknameFlag;
        std::string nickname;
        std::string targetId;
        int targetKind;
        std::string callerName;  // field 13
        std::string target;      // fields 21 and 22
    };
    // A nickname flag of 1 uses the nickname, and an empty nickname or the file marker gives an
    // empty name. Only the kind-3 party target fills field 21. The user targets of kinds 0 and 1
    // leave it empty.
    const Case cases[] = {
        {"no nickname: display name", 0, "", "bob", 0, "\"Alice\"", ",\"\""},
        {"nickname given", 1, "Ali", "bob", 0, "\"Ali\"", ",\"\""},
        {"file transfer", 1, "", "bob", 0, "\"\"", ",\"\""},
        {"file marker kept", 1, std::string(kFileMarker), "bob", 0, "\"\"", ",\"\""},
        {"party target without a name", 0, "", "club@", 3, "\"Alice\"", "club@,\"\""},
        {"user of type 1", 0, "", "boss", 1, "\"Alice\"", ",\"\""},
    };
    for (const Case& c : cases) {
        Call call;
        call.logNumber = 1;
        call.callerId = "alice";
        call.nicknameFlag = c.nicknameFlag;
        call.callerNickname = c.nickname;
        call.targetId = c.targetId;
        call.targetKind = c.targetKind;
        const std::string record = monthIndexRecord(call, kCreated);
        EXPECT_EQ(rawField(record, 12), c.callerName) << c.what;
        EXPECT_EQ(rawField(record, 20) + "," + rawField(record, 21), c.target) << c.what;
        EXPECT_EQ(rawField(record, 22) + "," + rawField(record, 23), ",\"\"") << c.what;  // nobody answered
    }
}

TEST_F(ChatLogTest, OnlyFiveTransfersAreRecorded) {
    Call call;
    call.logNumber = 1;
    for (int i = 1; i <= 6; ++i)
        call.transfers.push_back({"staff" + std::to_string(i), "10.0.0." + std::to_string(i), "", 100 + i, kCreated});
    const std::string record = monthIndexRecord(call, kCreated);
    // Six transfers are given, but only five fit: 30 + 50 commas, and staff6 appears nowhere.
    EXPECT_EQ(std::count(record.begin(), record.end(), ','), 30 + 5 * 10);
    EXPECT_NE(record.find(",staff5,"), std::string::npos);
    EXPECT_EQ(record.find("staff6"), std::string::npos);
    EXPECT_EQ(record.substr(record.size() - 2), "\r\n");
}

TEST_F(ChatLogTest, KeepFlagAndDaysDecideTheFileAndTheExpiry) {
    struct Case {
        const char* what;
        int keepFlag;
        int keepDays;
        bool messages;
        bool fileKept;
        const char* recordedFlag;
        std::time_t expiryAfterEnd;  // -1: expiry 0
    };
    // The recorded flag is 1 only when the file is kept. Keep flag 0 deletes the file and gives
    // expiry 0. Keeping 0 days keeps the file, also with expiry 0. With no message, no file is
    // made.
    const Case cases[] = {
        {"no message: no file", 1, 31, false, false, "0", 31 * kDay},
        {"not kept: deleted at the end", 0, 31, true, false, "0", -1},
        {"kept for 0 days", 1, 0, true, true, "1", -1},
        {"kept for 31 days", 1, 31, true, true, "1", 31 * kDay},
    };
    for (const Case& c : cases) {
        Call call = newCall(c.keepFlag, c.keepDays);
        // File names are the log number padded to ten digits.
        const std::string chatLog = "2024/02/" + nalo::kernel::format("%010d.log", call.logNumber);
        if (c.messages) appendToChatLog(call, "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
        writeEndOfCallRecord(call);

        EXPECT_EQ(logExists(chatLog), c.fileKept) << c.what;
        const std::vector<std::string> records = linesOf(readLog("2024/02/Annals.log"));
        ASSERT_FALSE(records.empty()) << c.what;
        const std::string& record = records.back();
        // The end time is the fixture clock's, since nothing moves it during the test.
        const std::time_t end = clock_.now();
        EXPECT_EQ(rawField(record, 2), number(end)) << c.what;
        EXPECT_EQ(rawField(record, 3), c.recordedFlag) << c.what;
        EXPECT_EQ(rawField(record, 4), c.expiryAfterEnd < 0 ? "0" : number(end + c.expiryAfterEnd)) << c.what;
        // The log number is cleared once the record is written.
        EXPECT_EQ(call.logNumber, 0) << c.what;
    }
}

TEST_F(ChatLogTest, ChatLogHoldsTheLinesAndIsKeptFromReaders) {
    Call call = newCall();
    // No line yet means no file, and nullopt.
    EXPECT_EQ(readChatLog(call), std::nullopt);
    appendToChatLog(call, "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
    appendToChatLog(call, "2,101,bob,sales/,\"\",,,,\"hello\"\r\n");
    const std::string text = "1,100,alice,,\"Alice\",,,,\"hi\"\r\n2,101,bob,sales/,\"\",,,,\"hello\"\r\n";
    EXPECT_EQ(readChatLog(call), text);

    const std::string path = folders().log + "2024/02/0000000001.log";
    const int reader = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    EXPECT_NE(::flock(reader, LOCK_SH | LOCK_NB), 0);  // the viewer waits for the end of the call
    writeEndOfCallRecord(call);
    // Writing the end record releases the call's lock on the file.
    EXPECT_EQ(::flock(reader, LOCK_SH | LOCK_NB), 0);
    ::close(reader);

    // After the end, the call reads nothing back, although the file still holds the text.
    EXPECT_EQ(readChatLog(call), std::nullopt);
    EXPECT_EQ(readFileBytes(path), text);
}

TEST_F(ChatLogTest, ChatLogThatCannotBeCreatedIsSkippedForThatCallOnly) {
    Call blocked = newCall();
    fs::create_directories(folders().log + "2024/02/0000000001.log");  // a folder in the way
    appendToChatLog(blocked, "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
    // The failure disables logging for this call only. The next call, number 2, still gets its
    // file.
    EXPECT_EQ(blocked.chatLog.state, ChatLogHandle::State::Disabled);
    EXPECT_EQ(readChatLog(blocked), std::nullopt);

    Call other = newCall();
    appendToChatLog(other, "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
    EXPECT_TRUE(logExists("2024/02/0000000002.log"));

    writeEndOfCallRecord(blocked);
    // A call whose chat log could not be created is recorded with flag 0.
    EXPECT_EQ(rawField(readLog("2024/02/Annals.log"), 3), "0");
}

TEST_F(ChatLogTest, ChatLogSpeltInAnotherCaseIsTheOneWritten) {
    struct Case {
        std::vector<std::string> existing;  // extensions of files there before
        std::string written;
    };
    const std::vector<Case> cases = {
        {{}, "log"},
        {{"LOG"}, "LOG"},
        {{"lOg", "Log"}, "Log"},  // the first in byte order, as a caseless match takes
        {{"LOG", "log"}, "log"},  // the name as written when it is there
    };
    for (const Case& c : cases) {
        // Each case takes a new log number, so the cases share no files.
        Call call = newCall();
        const std::string stem = "2024/02/" + format("%010d.", call.logNumber);
        for (const std::string& extension : c.existing) writeLog(stem + extension, "old\r\n");
        appendToChatLog(call, "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
        writeEndOfCallRecord(call);
        EXPECT_EQ(readLog(stem + c.written), "1,100,alice,,\"Alice\",,,,\"hi\"\r\n") << c.written;
        for (const std::string& extension : c.existing) {
            if (extension == c.written) continue;
            EXPECT_EQ(readLog(stem + extension), "old\r\n") << extension;
        }
    }
}

TEST_F(ChatLogTest, ChatLogsOffWritesNoFileButTheRecord) {
    // Annals=0 turns chat log files off. The record is still written, with flag 0.
    settings("Annals=0\r\n");
    Call call = newCall();
    appendToChatLog(call, "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
    writeEndOfCallRecord(call);
    EXPECT_FALSE(logExists("2024/02/0000000001.log"));
    EXPECT_EQ(rawField(readLog("2024/02/Annals.log"), 3), "0");
}

TEST_F(ChatLogTest, SummaryOffWritesNoRecordButKeepsTheChatLog) {
    // LoginLog=0 writes no Annals.log, yet the log number is still cleared at the end.
    settings("LoginLog=0\r\n");
    Call call = newCall();
    appendToChatLog(call, "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
    writeEndOfCallRecord(call);
    EXPECT_FALSE(logExists("2024/02/Annals.log"));
    EXPECT_TRUE(logExists("2024/02/0000000001.log"));
    EXPECT_EQ(call.logNumber, 0);
}

TEST_F(ChatLogTest, RecordIsWrittenOnceAndLoggingStopsWithIt) {
    Call call = newCall();
    appendToChatLog(call, "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
    writeEndOfCallRecord(call);
    // After the end record, late lines are not appended and a second end writes nothing.
    appendToChatLog(call, "2,101,alice,,\"Alice\",,,,\"late\"\r\n");
    writeEndOfCallRecord(call);
    EXPECT_EQ(linesOf(readLog("2024/02/Annals.log")).size(), 1u);
    EXPECT_EQ(readLog("2024/02/0000000001.log"), "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
    EXPECT_EQ(rawField(readLog("2024/02/Annals.log"), 3), "1");
}

TEST_F(ChatLogTest, CallEndingNextMonthStaysInItsCreationMonth) {
    // Created at 23:59 on January 31 and ended at 00:05 on February 1. Both the log and the record
    // go to 2024/01.
    const std::time_t created = at(2024, 1, 31, 23, 59, 0);
    clock_.setNow(at(2024, 2, 1, 0, 5, 0));
    Call call = newCall(1, 31, created);
    appendToChatLog(call, "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
    writeEndOfCallRecord(call);
    EXPECT_TRUE(logExists("2024/01/0000000001.log"));
    EXPECT_EQ(rawField(readLog("2024/01/Annals.log"), 1), number(created));
    EXPECT_FALSE(logExists("2024/02/Annals.log"));
}

// Index lines of the month 2024/01 for the cleanup: log number, keep flag, expiry.
std::string indexLine(int logNumber, int keepFlag, const std::string& expiry) {
    // Field 4 is the keep flag and field 5 the expiry.
    return std::to_string(logNumber) + ",1704067200,1704067300," + std::to_string(keepFlag) + "," + expiry +
           ",,,,,,alice,0,\"\",\"\",10.0.0.1,\r\n";
}

// Records whose flag starts with 1 and whose expiry is below the clock are expired: their numbers
// are returned and the flag's first character is set to 0 in place. Expiry equal to the clock is
// kept, and 0 or empty counts as expired. A number too large to read is kept, and so is a line
// with fewer than five fields.
TEST(MonthIndexExpiry, TurnsOnlyExpiredKeptRecords) {
    const std::time_t clock = 2000;
    struct Case {
        const char* what;
        std::string line;
        bool expired;
    };
    const Case cases[] = {
        {"expired", indexLine(5, 1, "1999"), true},
        {"expires right now: kept", indexLine(5, 1, "2000"), false},
        {"not yet", indexLine(5, 1, "3000"), false},
        {"already deleted", indexLine(5, 0, "1999"), false},
        {"kept 0 days", indexLine(5, 1, "0"), true},
        {"empty expiry reads as 0", indexLine(5, 1, ""), true},
        {"far future", indexLine(5, 1, "99999999999999999999999"), false},
        {"no fifth field", "5,1,2,1", false},
        {"flag field starts with 1", indexLine(5, 12, "1999"), true},
        {"no line end", "5,1,2,1,1999,", true},
    };
    for (const Case& c : cases) {
        std::string text = c.line;
        const std::vector<int> expired = month_index::expireRecords(text, clock);
        EXPECT_EQ(expired, c.expired ? std::vector<int>{5} : std::vector<int>{}) << c.what;
        std::string expected = c.line;
        // Sets the character after the third comma to 0. In "5,1,2,1,1999," the commas sit at 1, 3
        // and 5, so index 6 changes.
        if (c.expired) expected[expected.find(',', expected.find(',', expected.find(',') + 1) + 1) + 1] = '0';
        EXPECT_EQ(text, expected) << c.what;
    }
}

TEST(MonthIndexExpiry, WalksEveryLineAndKeepsTheRest) {
    // Records 3 and 6 expire (100 and 10 are below 2000). Record 4 is not yet due, and record 5
    // already has flag 0.
    std::string text = indexLine(3, 1, "100") + indexLine(4, 1, "5000") + indexLine(5, 0, "100") + indexLine(6, 1, "10");
    const std::string expected = indexLine(3, 0, "100") + indexLine(4, 1, "5000") + indexLine(5, 0, "100") +
                                 indexLine(6, 0, "10");
    EXPECT_EQ(month_index::expireRecords(text, 2000), (std::vector<int>{3, 6}));
    EXPECT_EQ(text, expected);
}

class ChatLogCleanupTest : public ChatLogTest {
protected:
    static constexpr std::time_t kServerClock = 1704200000;  // 2024-01-02 12:53:20 UTC

    void SetUp() override {
        ChatLogTest::SetUp();
        // Record 1's expiry of 1704000000 is below this clock, while record 2's of 1804000000 is
        // not.
        clock_.setNow(kServerClock);
        // The same January is seeded under four year folders, and the tests expect only 2024 to be
        // cleaned.
        for (const char* year : {"2024", "1999", "abc", "20x"}) {
            const std::string month = std::string(year) + "/01/";
            writeLog(month + "Annals.log", indexLine(1, 1, "1704000000") + indexLine(2, 1, "1804000000"));
            writeLog(month + "0000000001.log", "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
            writeLog(month + "0000000002.log", "1,100,alice,,\"Alice\",,,,\"hi\"\r\n");
        }
    }

    // Collects the text after the event code 000010 in January 2024's event log.
    std::vector<std::string> events() const {
        std::vector<std::string> found;
        for (const std::string& line : linesOf(readLog("2024/01/Event.log")))
            if (line.find(" 000010 ") != std::string::npos) found.push_back(line.substr(line.find(" 000010 ") + 8));
        return found;
    }
    static std::string deletedText(int count) {
        return nalo::kernel::format(
            nalo::platform::sjis::literal("会話ログの保存日数を確認し、%d件のログを削除しました。").c_str(), count);
    }
};

TEST_F(ChatLogCleanupTest, DeletesExpiredLogsOfYearFoldersAndMarksThem) {
    dailyChatLogCleanup(kServerClock);

    EXPECT_FALSE(logExists("2024/01/0000000001.log"));
    EXPECT_TRUE(logExists("2024/01/0000000002.log"));
    EXPECT_EQ(readLog("2024/01/Annals.log"), indexLine(1, 0, "1704000000") + indexLine(2, 1, "1804000000"));
    for (const char* ignored : {"1999", "abc", "20x"}) {
        EXPECT_TRUE(logExists(std::string(ignored) + "/01/0000000001.log")) << ignored;
        EXPECT_EQ(rawField(readLog(std::string(ignored) + "/01/Annals.log"), 3), "1") << ignored;
    }
    EXPECT_EQ(events(), std::vector<std::string>{deletedText(1)});
}

TEST_F(ChatLogCleanupTest, RunsOncePerCalendarDay) {
    dailyChatLogCleanup(kServerClock);
    // A March record with expiry 0 is added after the first run, and the same-day run leaves it
    // alone.
    writeLog("2024/03/Annals.log", indexLine(7, 1, "0"));
    dailyChatLogCleanup(kServerClock + 3600);  // same day: nothing
    EXPECT_EQ(rawField(readLog("2024/03/Annals.log"), 3), "1");
    EXPECT_EQ(events().size(), 1u);

    dailyChatLogCleanup(kServerClock + kDay);  // next day; a missing chat log still counts
    EXPECT_EQ(rawField(readLog("2024/03/Annals.log"), 3), "0");
    dailyChatLogCleanup(kServerClock + 2 * kDay);
    // A run that deletes nothing still logs an event, with count 0.
    EXPECT_EQ(events(), (std::vector<std::string>{deletedText(1), deletedText(1), deletedText(0)}));
}

TEST_F(ChatLogCleanupTest, StartingAgainCleansUpTheSameDay) {
    dailyChatLogCleanup(kServerClock);
    // Forgetting the day lets a second run on the same day go ahead. Everything is already
    // cleaned, so it reports 0.
    resetChatLogCleanup();
    dailyChatLogCleanup(kServerClock);
    EXPECT_EQ(events(), (std::vector<std::string>{deletedText(1), deletedText(0)}));
}

} // namespace
