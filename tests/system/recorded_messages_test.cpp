// Recorded messages: leaving one for a user, group or party (`setrec`), the store's limit
// of 50, the "#newrec" notice, and a user reading (`getrec`), marking (`chgrec`) and
// deleting (`delrec`) his own; `set` counts them.
#include "conversation_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace nalo::systest {
namespace {

const std::string kMessageFull = "-ERR 250,Message Full.\r\n";
const std::string kEndOfRecords = "#rec 0,,,,\"\"\r\n";

const std::string kSeededClock = "1700000000";

// A record as the store keeps it, left at a fixed time by carol.
std::string seededRecord(char state, std::string_view text) {
    return std::string(1, state) + "," + kSeededClock + ",carol,0,\"" + std::string(text) + "\"\\n";
}

std::string seededStore(const std::vector<std::string>& texts, char state = '1') {
    std::string store;
    for (const std::string& text : texts) store += seededRecord(state, text);
    return store;
}

// A "#rec" line of a record left during the test (not seeded) with its server clock
// (third field) replaced by "T" after checking that it lies within a few minutes of now.
std::string withRecordClockMasked(const std::string& line) {
    const std::size_t stateEnd = line.find(',', line.find(',') + 1);
    const std::size_t clockEnd = line.find(',', stateEnd + 1);
    if (line == kEndOfRecords || clockEnd == std::string::npos) return line;
    const std::string clock = line.substr(stateEnd + 1, clockEnd - stateEnd - 1);
    if (clock == kSeededClock) return line;
    EXPECT_LE(std::labs(std::atol(clock.c_str()) - std::time(nullptr)), 300L) << line;
    return line.substr(0, stateEnd + 1) + "T" + line.substr(clockEnd);
}

class RecordedMessageTest : public ConversationTest {
protected:
    RecordedMessageTest() { directory.addGroup("help", {}, {"bob"}).addParty("club"); }

    // The lines of a `getrec` after its "+OK", the clocks masked, the end line included.
    std::vector<std::string> listRecords(LineClient& client) {
        client.sendLine("getrec");
        EXPECT_EQ(client.readLine(), kOk);
        std::vector<std::string> lines;
        while (lines.empty() || lines.back() != kEndOfRecords) {
            const auto line = client.tryReadLine(std::chrono::seconds(5));
            if (!line) {
                ADD_FAILURE() << "no end line after " << lines.size() << " records";
                break;
            }
            lines.push_back(withRecordClockMasked(*line));
        }
        return lines;
    }

    // The "nm=" line of the settings reply.
    std::string countLine(LineClient& client) {
        client.sendLine("set");
        std::string found;
        for (std::string line = client.readLine(); line != kOk && !line.empty(); line = client.readLine())
            if (line.starts_with("nm=")) found = line;
        return found;
    }

    std::string bobsStore() const { return directory.property("User/bob", "RecMsgs"); }
};

TEST_F(RecordedMessageTest, FiftiethMessageIsStoredAndTheFiftyFirstRefused) {
    std::vector<std::string> texts;
    for (int i = 0; i < 49; ++i) texts.push_back("old " + std::to_string(i));
    const std::string seeded = seededStore({texts.begin(), texts.begin() + 9}, '0') +
                               seededStore({texts.begin() + 9, texts.end()});
    directory.setProperties("User/bob", {{"RecMsgs", seeded}});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");

    alice.sendLine("setrec bob,3,fiftieth");
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(bob.readLine(), "#newrec 0,50,41\r\n");
    const std::string full = bobsStore();
    EXPECT_TRUE(full.starts_with(seeded));

    alice.sendLine("setrec bob,3,fifty-first");
    EXPECT_EQ(alice.readLine(), kMessageFull);
    EXPECT_QUIET(bob);
    EXPECT_EQ(bobsStore(), full);
    EXPECT_EQ(countLine(bob), "nm=50,41\r\n");
}

// Who may receive a message, and where it is kept.
struct ReceiverCase {
    const char* receiver;
    const char* folder;  // nullptr: refused
};

TEST_F(RecordedMessageTest, MessagesGoToUsersGroupsAndPartiesOnly) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    const std::vector<ReceiverCase> cases = {
        {"erin", "User/erin"},          // registered, not logged in
        {"ERIN", "User/erin"},          // ids ignore case
        {"help/", "Group/help"},
        {"club@", "Party/club"},
        {"nobody", nullptr},
        {"nogroup/", nullptr},
        {"", nullptr},
    };
    for (const ReceiverCase& c : cases) {
        SCOPED_TRACE(std::string("setrec to \"") + c.receiver + "\"");
        alice.sendLine("setrec " + std::string(c.receiver) + ",0,hello");
        EXPECT_EQ(alice.readLine(), c.folder ? kOk : kFailed);
        if (c.folder) {
            EXPECT_TRUE(directory.property(c.folder, "RecMsgs").ends_with(",alice,0,\"hello\"\\n"));
        }
    }

    LineClient erin = loggedIn("erin");  // nothing was announced to her: she counts them at login
    EXPECT_EQ(countLine(erin), "nm=2,2\r\n");
}

TEST_F(RecordedMessageTest, LoggedInReceiverIsToldAndListsTheRecordsAsStored) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    EXPECT_EQ(listRecords(bob), std::vector<std::string>{kEndOfRecords});

    alice.sendLine("setrec bob,7,\"hi, \"\"bob\"\"\"");
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(bob.readLine(), "#newrec 0,1,1\r\n");
    // Neither a backslash before n nor a double-byte character whose second byte is a
    // backslash may end a record early.
    alice.sendLine("setrec bob,tag,C:\\new");
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(bob.readLine(), "#newrec 0,2,2\r\n");
    const std::string doubleByte = sjis("表") + "n";
    alice.sendLine("setrec bob,," + doubleByte);
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(bob.readLine(), "#newrec 0,3,3\r\n");

    EXPECT_EQ(listRecords(bob), (std::vector<std::string>{"#rec 0,1,T,alice,7,\"hi, \"\"bob\"\"\"\r\n",
                                                         "#rec 0,1,T,alice,tag,\"C:\\\\new\"\r\n",
                                                         "#rec 0,1,T,alice,,\"" + doubleByte + "\"\r\n",
                                                         kEndOfRecords}));
    EXPECT_EQ(countLine(bob), "nm=3,3\r\n");
    EXPECT_QUIET(alice);
}

// `delrec` with an argument, and the records left of "first", "second", "third".
struct DeleteCase {
    const char* argument;
    std::vector<std::string> left;
};

TEST_F(RecordedMessageTest, DelrecRemovesTheRecordAtAnIndexOrAll) {
    const std::vector<std::string> seeded = {"first", "second", "third"};
    const std::vector<DeleteCase> cases = {
        {"*", {}},
        {"", {}},
        {"0", {"second", "third"}},
        {"2", {"first", "second"}},
        {"3", seeded},
        {"-1", seeded},
    };
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient bob = loggedIn("bob");
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(std::string("delrec ") + c.argument);
        directory.setProperties("User/bob", {{"RecMsgs", seededStore(seeded)}});
        bob.sendLine("delrec " + std::string(c.argument));
        EXPECT_EQ(bob.readLine(), kOk);
        EXPECT_EQ(bobsStore(), seededStore(c.left));
    }
}

// `chgrec` with its arguments, and the first character of each of three unread records.
struct ChangeCase {
    const char* arguments;
    const char* states;
    const char* count;  // the "nm=" line
};

TEST_F(RecordedMessageTest, ChgrecSetsTheStateOfTheRecordAtAnIndex) {
    const std::vector<std::string> seeded = {"first", "second", "third"};
    const std::vector<ChangeCase> cases = {
        {"2,0", "110", "nm=3,2\r\n"},
        {"0,read", "r11", "nm=3,2\r\n"},  // only the first character counts
        {"1,1", "111", "nm=3,3\r\n"},
        {"3,0", "111", "nm=3,3\r\n"},     // beyond the end
        {"0,", "111", "nm=3,3\r\n"},      // no state given
    };
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient bob = loggedIn("bob");
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(std::string("chgrec ") + c.arguments);
        directory.setProperties("User/bob", {{"RecMsgs", seededStore(seeded)}});
        bob.sendLine("chgrec " + std::string(c.arguments));
        EXPECT_EQ(bob.readLine(), kOk);
        std::string expected;
        for (std::size_t i = 0; i < seeded.size(); ++i) expected += seededRecord(c.states[i], seeded[i]);
        EXPECT_EQ(bobsStore(), expected);
        EXPECT_EQ(countLine(bob), c.count);
    }
    bob.sendLine("chgrec 0,0");
    EXPECT_EQ(bob.readLine(), kOk);
    EXPECT_EQ(listRecords(bob), (std::vector<std::string>{"#rec 0,0,1700000000,carol,0,\"first\"\r\n",
                                                         "#rec 0,1,1700000000,carol,0,\"second\"\r\n",
                                                         "#rec 0,1,1700000000,carol,0,\"third\"\r\n",
                                                         kEndOfRecords}));
}

} // namespace
} // namespace nalo::systest
