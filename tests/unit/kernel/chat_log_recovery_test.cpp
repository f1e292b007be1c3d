// Month-index records rebuilt at start for chat logs that have none: what a record takes
// from the log's text, and which logs of which months get one.
#include "../platform/temp_folder.h"
#include "log_work_space.h"
#include "Kernel/conversation/chat_log_recovery.h"
#include "Kernel/conversation/recovered_record.h"
#include "Kernel/core/text.h"
#include "Kernel/core/work_space.h"
#include "Platform/clock.h"
#include "Platform/shift_jis.h"

#include <gtest/gtest.h>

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
namespace recovered = nalo::kernel::recovered_record;
using nalo::platform::testing::readFileBytes;
using nalo::platform::testing::writeFileBytes;

namespace {

// Seconds per day. Expiry is the call's end plus keep days times this.
constexpr long long kDay = 86400;
// Five transfers of ten empty fields each.
const std::string kNoTransfers(50, ',');

// A record's thirty fields, each followed by a comma, then five absent transfers.
std::string record(const std::vector<std::string>& fields) {
    std::string text;
    for (const std::string& field : fields) text += field + ",";
    // Thirty commas from the fields plus fifty more make eighty commas, so splitting gives 81
    // fields, followed by CRLF.
    return text + kNoTransfers + "\r\n";
}

std::string n(long long value) { return std::to_string(value); }

// Splits at the commas outside double quotes.
std::vector<std::string> fieldsOf(const std::string& text) {
    // Starts with one empty field, so a text without commas yields one field. Quote characters
    // stay in the fields.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char c : text) {
        // A doubled quote flips the state twice, so escaped quotes inside a quoted field keep it
        // quoted.
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

// The three lookups, in order, give a group's name, a user's name and a group's keep days. Only
// help/ has a name, with a quote in it to test escaping. help/ keeps 7 days, off/ keeps 0 and any
// other group keeps 31.
const recovered::Lookups kLookups{
    [](std::string_view group) { return group == "help/" ? std::string("Help \"Desk\"") : std::string(); },
    [](std::string_view user) { return "Name of " + std::string(user); },
    [](std::string_view group) { return group == "help/" ? 7 : group == "off/" ? 0 : 31; },
};

struct RecordCase {
    const char* what;
    // head and tail are two separately read pieces of one chat log.
    std::string head;
    std::string tail;
    std::vector<std::string> fields;  // the record's first thirty
};

// The time used for start and end when no line gives one.
constexpr long long kFileTime = 1700000000;

// Builds the first thirty fields: log number 42, start, end, a recorded flag of 1, expiry, caller
// (field 11), caller name (13), group (21), group name (22), answerer (23) and answerer name (24).
std::vector<std::string> fieldsWith(long long start, long long end, long long expiry, std::string caller,
                                    std::string callerName, std::string group, std::string groupName,
                                    std::string answerer, std::string answererName) {
    return {"42", n(start), n(end), "1", n(expiry), "", "", "", "", "",
            caller, "", callerName, "", "", "", "", "", "", "",
            group, groupName, answerer, answererName, "", "", "", "", "", ""};
}

TEST(RecoveredRecord, IsBuiltFromWhatTheChatLogHolds) {
    // A name holding a comma and doubled quotes, to check that names are copied as quoted.
    const std::string alice = "1,1000,alice,,\"Ali, \"\"A\"\"\",,,,\"hello, bob\"\r\n";
    const std::string bob = "2,1005,bob,,\"Bobby\",,,,\"hi\"\r\n";
    // A staff line names the group in its fourth field and leaves its own name empty, so the
    // record takes the name from the lookup.
    const std::string staff = "2,1005,bob,help/,\"\",,,,\"hi\"\r\n";
    const std::string offStaff = "2,1005,bob,off/,\"\",,,,\"hi\"\r\n";
    const std::string system = "3,1010,,,\"\",,,,\"welcome\"\r\n";
    // In the first case start 1000 comes from the first line and end 1010 from the last, so expiry
    // is 1010 + 31 × 86400 = 2679410. off/ keeps 0 days, which gives expiry 0.
    const std::vector<RecordCase> cases = {
        {"a call of two users", alice + bob + system, "",
         fieldsWith(1000, 1010, 1010 + 31 * kDay, "alice", "\"Ali, \"\"A\"\"\"", "", "", "bob", "\"Bobby\"")},
        {"a staff member reached through a group", alice + staff, "",
         fieldsWith(1000, 1005, 1005 + 7 * kDay, "alice", "\"Ali, \"\"A\"\"\"", "help/", "\"Help \"\"Desk\"\"\"", "bob",
                    "\"Name of bob\"")},
        {"staff who spoke first; a group whose logs are not kept", offStaff + alice, "",
         fieldsWith(1000, 1005, 0, "alice", "\"Ali, \"\"A\"\"\"", "off/", "\"\"", "bob", "\"Name of bob\"")},
        {"only a system line", system, "", fieldsWith(1010, 1010, 1010 + 31 * kDay, "", "", "", "", "", "")},
        {"no line at all (the lines were lost)", "", "",
         fieldsWith(kFileTime, kFileTime, kFileTime + 31 * kDay, "", "", "", "", "", "")},
        {"a torn last line", alice + "2,1020,bob,,\"Bo", "",
         fieldsWith(1000, 1000, 1000 + 31 * kDay, "alice", "\"Ali, \"\"A\"\"\"", "", "", "", "")},
        {"a line feed without carriage return still ends a line", "1,1000,alice,,\"A\",,,,\"x\"\n", "",
         fieldsWith(1000, 1000, 1000 + 31 * kDay, "alice", "\"A\"", "", "", "", "")},
        {"times out of order", bob + alice, "",
         fieldsWith(1000, 1005, 1005 + 31 * kDay, "bob", "\"Bobby\"", "", "", "alice", "\"Ali, \"\"A\"\"\"")},
        {"a tail read apart: its first piece belongs to an earlier line", alice,
         "\"tail of a line\"\r\n" + bob + system,
         fieldsWith(1000, 1010, 1010 + 31 * kDay, "alice", "\"Ali, \"\"A\"\"\"", "", "", "bob", "\"Bobby\"")},
        {"a tail that is one torn piece", alice, "7,2000,carol,,\"C\",,,,\"x\"\r\n",
         fieldsWith(1000, 1000, 1000 + 31 * kDay, "alice", "\"Ali, \"\"A\"\"\"", "", "", "", "")},
        {"a third speaker is not named", alice + bob + "3,1007,carol,,\"C\",,,,\"x\"\r\n", "",
         fieldsWith(1000, 1007, 1007 + 31 * kDay, "alice", "\"Ali, \"\"A\"\"\"", "", "", "bob", "\"Bobby\"")},
        {"garbage", std::string("\x00\x01,\"\r\n,,,,\"\"\"\r\n\xff\xfe", 17) + "x,1000,a,,\"\",,,,\"t\"\r\n", "",
         fieldsWith(kFileTime, kFileTime, kFileTime + 31 * kDay, "", "", "", "", "", "")},
        {"lines of almost the shape",
         "1,abc,alice,,\"A\",,,,\"t\"\r\n"           // time not a number
         "1,1000,al\"ice,,\"A\",,,,\"t\"\r\n"        // a quote in the id
         "1,1000,alice,,\"A\r\",,,,\"t\"\r\n"        // a carriage return in the name
         "1,1000,alice,,A,,,,\"t\"\r\n"              // the name not quoted
         "1,1000,alice,,\"A\",,x,,\"t\"\r\n"         // a filled empty field
         "1,1000,alice,,\"A\",,,,\"t\"x\r\n"         // bytes after the text
         "1,1000,alice,,\"A\",,,,\"t\r\n"            // the text not closed
         "1,1000,a/b,,\"A\",,,,\"t\"\r\n"            // an id that names no file
         "1,0,alice,,\"A\",,,,\"t\"\r\n"             // time 0
         "1,999999999999,alice,,\"A\",,,,\"t\"\r\n"  // past the year 9999
         "1,1000,alice,,\"A\",,,\r\n",               // too few fields
         "", fieldsWith(kFileTime, kFileTime, kFileTime + 31 * kDay, "", "", "", "", "", "")},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument is the fallback time when no line in head or tail is well formed.
        const recovered::CallFacts facts = recovered::readCallFacts(c.head, c.tail, kFileTime);
        // Log number 42 matches the first field that fieldsWith writes.
        const std::string text = recovered::recordOf(42, facts, kLookups);
        EXPECT_EQ(text, record(c.fields));
        // One line of eighty fields, whatever the log held.
        EXPECT_EQ(fieldsOf(text).size(), 81u);
        // The only CR or LF in the record is the final CRLF.
        EXPECT_EQ(text.find_first_of("\r\n"), text.size() - 2);
    }
}

// The clock stands still in March 2024.
class ChatLogRecoveryTest : public nalo::kernel::testing::LogWorkSpace {
protected:
    static constexpr std::time_t kNow = 1710000000;  // 2024-03-09 16:00:00 UTC
    // 100000 seconds before kNow, so the lines fall in March.
    static constexpr long long kT = 1709900000;      // a time of the lines

    // The work space's clock is fixed at kNow.
    ChatLogRecoveryTest() : LogWorkSpace(kNow) {}

    std::string path(const std::string& relative) const { return folders().log + relative; }

    // A chat log of alice and bob with one line each.
    static std::string chatLog(long long time) {
        // Two lines five seconds apart, so the start time is time and the end is time + 5.
        return "1," + n(time) + ",alice,,\"Alice\",,,,\"hi\"\r\n2," + n(time + 5) + ",bob,,\"Bobby\",,,,\"yo\"\r\n";
    }
    // The record recovery is expected to add for chatLog(time), with expiry 31 days after the last
    // line.
    static std::string recordOfChatLog(int logNumber, long long time) {
        return record({n(logNumber), n(time), n(time + 5), "1", n(time + 5 + 31 * kDay), "", "", "", "", "",
                       "alice", "", "\"Alice\"", "", "", "", "", "", "", "",
                       "", "", "bob", "\"Bobby\"", "", "", "", "", "", ""});
    }
    // A record as an ended call leaves it.
    static std::string endedCall(int logNumber) { return n(logNumber) + ",1,2,1,3,,,,,,alice,0,\"A\",\"\",::1,\r\n"; }

    // Collects the text after the event code 000032 in March's event log. The 8 skipped characters
    // are the space, the six-digit code and a space.
    std::vector<std::string> recoveryEvents() const {
        std::vector<std::string> texts;
        const std::string log = readLog("2024/03/Event.log");
        for (std::size_t start = 0; start < log.size();) {
            const std::size_t end = log.find("\r\n", start);
            const std::string line = log.substr(start, end - start);
            if (line.find(" 000032 ") != std::string::npos) texts.push_back(line.substr(line.find(" 000032 ") + 8));
            start = end + 2;
        }
        return texts;
    }
    // The expected event text, a Shift JIS format string filled with the count.
    static std::string recoveredText(int count) {
        return format(nalo::platform::sjis::literal("異常終了した通話の記録を補いました。件数:%d").c_str(), count);
    }
};

TEST_F(ChatLogRecoveryTest, LogsOfThisAndThePreviousMonthWithoutARecordGetOne) {
    // March: 1 recorded, 2 and 3 not, the index's last record torn.
    writeLog("2024/03/Annals.log", endedCall(1) + "9,1,2,1,3,,,,");
    writeLog("2024/03/0000000001.log", chatLog(kT));
    writeLog("2024/03/0000000002.log", chatLog(kT + 100));
    // An upper-case extension is still taken as a chat log.
    writeLog("2024/03/0000000003.LOG", chatLog(kT + 200));
    // February: no index yet.
    writeLog("2024/02/0000000004.log", chatLog(kT - 20 * kDay));
    // January is too old.
    writeLog("2024/01/0000000005.log", chatLog(kT - 50 * kDay));

    // Three records are added: logs 2 and 3 in March and log 4 in February. Log 1 is already
    // recorded, and January is outside this month and the previous one.
    EXPECT_EQ(recoverChatLogRecords(kNow), 3);
    // The torn record gets its CRLF first, so the appended records start on lines of their own.
    EXPECT_EQ(readLog("2024/03/Annals.log"), endedCall(1) + "9,1,2,1,3,,,,\r\n" + recordOfChatLog(2, kT + 100) +
                                                 recordOfChatLog(3, kT + 200));
    EXPECT_EQ(readLog("2024/02/Annals.log"), recordOfChatLog(4, kT - 20 * kDay));
    EXPECT_FALSE(fs::exists(path("2024/01/Annals.log")));
    // One event for the whole run, carrying the total count.
    EXPECT_EQ(recoveryEvents(), std::vector<std::string>{recoveredText(3)});

    // Once recorded, nothing more; and no event for nothing.
    EXPECT_EQ(recoverChatLogRecords(kNow), 0);
    EXPECT_EQ(readLog("2024/02/Annals.log"), recordOfChatLog(4, kT - 20 * kDay));
    EXPECT_EQ(recoveryEvents().size(), 1u);
}

TEST_F(ChatLogRecoveryTest, OnlyChatLogsThatNobodyHoldsAreRecorded) {
    writeLog("2024/03/0000000001.log", chatLog(kT));
    writeLog("2024/03/0000000001.Log", chatLog(kT + 1));  // the same number spelt otherwise
    writeLog("2024/03/0000000002.log", chatLog(kT));      // held by a running call
    // An exclusive lock on the file makes it count as held by a running call, so it is skipped.
    const int holder = ::open(path("2024/03/0000000002.log").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // None of these names is recorded.
    for (const char* other : {"notes.txt", "123.log", "00000000x3.log", "0000000000.log", "9999999999.log",
                              "00000000004.log", ".0000000005.log", "0000000006.log.tmp"})
        writeLog(std::string("2024/03/") + other, chatLog(kT));
    // A folder and a symlink named like chat logs are not recorded either.
    fs::create_directories(path("2024/03/0000000007.log"));
    fs::create_symlink(path("2024/03/0000000001.log"), path("2024/03/0000000008.log"));

    // Number 1, spelt two ways, yields one record. Log 2 is skipped as held.
    EXPECT_EQ(recoverChatLogRecords(kNow), 1);
    EXPECT_EQ(readLog("2024/03/Annals.log"), recordOfChatLog(1, kT + 1));  // "0000000001.Log" sorts first
    ::close(holder);
}

TEST_F(ChatLogRecoveryTest, NothingIsAddedWhereRecordsAreOffOrTheIndexIsHeld) {
    writeLog("2024/03/0000000001.log", chatLog(kT));
    writeLog("2024/02/Annals.log", endedCall(1));
    writeLog("2024/02/0000000002.log", chatLog(kT - 20 * kDay));
    const int holder = ::open(path("2024/02/Annals.log").c_str(), O_RDONLY);
    // An exclusive lock on February's index makes that month's index count as held.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    // With LoginLog=0, no record is written and no March index is created.
    writeFileBytes(folders().profile + "SeverInfo.ini", "[LogFile]\r\nLoginLog=0\r\n");
    EXPECT_EQ(recoverChatLogRecords(kNow), 0);
    EXPECT_FALSE(fs::exists(path("2024/03/Annals.log")));

    writeFileBytes(folders().profile + "SeverInfo.ini", "[LogFile]\r\nLoginLog=1\r\n");
    EXPECT_EQ(recoverChatLogRecords(kNow), 1);  // March only: February's records are not known
    EXPECT_EQ(readLog("2024/03/Annals.log"), recordOfChatLog(1, kT));
    // February's held index is left untouched.
    EXPECT_EQ(readLog("2024/02/Annals.log"), endedCall(1));
    ::close(holder);
}

} // namespace
