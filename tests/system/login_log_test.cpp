// Login.log: one fixed-size record per connection, written at connect and rewritten in
// place when the connection closes.
#include "server_test.h"

#include "wait.h"

#include <regex>

namespace nalo::systest {
namespace {

class LoginLogTest : public StartedServerTest {
protected:
    // Waits until record `index` shows a disconnect time, and returns the records then.
    std::vector<LoginRecord> recordsOnceClosed(std::size_t index) {
        std::vector<LoginRecord> records;
        // Re-reads the whole log on each poll, because the rewrite at close can land after the
        // client sees the close. records holds the last read, so a timeout still returns what was
        // seen.
        const bool closed = waitUntil([&] {
            records = loginRecords();
            return records.size() > index && !records[index].disconnectTime().empty();
        });
        // A timeout is only a non-fatal failure. The caller's own assertions then report what the
        // records held.
        EXPECT_TRUE(closed) << "record " << index << " not rewritten at close";
        return records;
    }
};

// Builds the regex on every call and needs the whole field to be a stamp, so an empty disconnect
// time fails.
bool isStamp(const std::string& text) {
    return std::regex_match(text, std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})"));
}

// Checks the framing every record shares: exactly kSize bytes, spaces up to a final CR LF, 16
// fields, and a stamp as the connect time.
void expectWellFormed(const LoginRecord& record) {
    EXPECT_EQ(record.raw.size(), LoginRecord::kSize);
    EXPECT_TRUE(record.paddedWithCrLf) << "\"" << record.raw << "\"";
    EXPECT_EQ(record.fields.size(), 16u) << record.text;
    EXPECT_TRUE(isStamp(record.connectTime())) << record.text;
}

TEST_F(LoginLogTest, RecordIsWrittenAtConnect) {
    const std::time_t before = std::time(nullptr);
    LineClient client = connectGreeted();
    // Stamps have whole seconds, so bracketing the connect by time() before and after lets the
    // inclusive checks below hold.
    const std::time_t after = std::time(nullptr);

    const std::vector<LoginRecord> records = loginRecords();
    ASSERT_EQ(records.size(), 1u);
    expectWellFormed(records[0]);
    // At connect only the connect time, the peer and four zero counters are filled. 1 + 1 + 1 + 1
    // + 4 + 8 empty trailing fields make 16.
    EXPECT_EQ(records[0].text, records[0].connectTime() + ",,127.0.0.1,,0,0,0,0,,,,,,,,");
    const std::optional<std::time_t> connected = parseStamp(records[0].connectTime());
    ASSERT_TRUE(connected.has_value()) << records[0].connectTime();
    EXPECT_GE(*connected, before);
    EXPECT_LE(*connected, after);
}

TEST_F(LoginLogTest, CloseRewritesOnlyItsOwnRecordWithTheByteCounts) {
    LineClient first = connectGreeted();
    LineClient second = connectGreeted();
    const std::vector<LoginRecord> atConnect = loginRecords();
    ASSERT_EQ(atConnect.size(), 2u);

    ASSERT_TRUE(first.sendLine("userx alice"));
    const std::string reply = first.readLine();
    ASSERT_TRUE(first.sendLine("quit"));
    EXPECT_EQ(first.readLine(), kGoodbyeLine);
    EXPECT_EQ(first.readUntilClosed(), "");

    const std::vector<LoginRecord> records = recordsOnceClosed(0);
    ASSERT_EQ(records.size(), 2u);
    expectWellFormed(records[0]);
    EXPECT_EQ(records[1].raw, atConnect[1].raw) << "the other connection's record is untouched";
    const std::string& closedAt = records[0].disconnectTime();
    EXPECT_TRUE(isStamp(closedAt)) << records[0].text;
    EXPECT_GE(parseStamp(closedAt).value_or(0), parseStamp(records[0].connectTime()).value_or(0));
    // Counts each line with the single LF that the expectation assumes sendLine appends: 12 + 5 =
    // 17 bytes.
    const std::size_t received = std::string("userx alice\nquit\n").size();
    // Sent bytes are the greeting, the reply to userx and the goodbye, each as read with its line
    // ending.
    const std::size_t sent = greetingLine().size() + reply.size() + kGoodbyeLine.size();
    EXPECT_EQ(records[0].text, atConnect[0].connectTime() + "," + closedAt + ",127.0.0.1,,0,0," +
                                   std::to_string(received) + "," + std::to_string(sent) + ",,,,,,,,");
}

TEST_F(LoginLogTest, CloseByTheClientRewritesTheRecord) {
    LineClient first = connectGreeted();
    LineClient second = connectGreeted();
    ASSERT_TRUE(second.sendRaw("userx bob\r\n"));
    const std::string reply = second.readLine();
    const std::vector<LoginRecord> atConnect = loginRecords();
    ASSERT_EQ(atConnect.size(), 2u);

    // Here the client closes first, so the server's rewrite after a peer close is checked, not the
    // rewrite after quit.
    second.close();

    const std::vector<LoginRecord> records = recordsOnceClosed(1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].raw, atConnect[0].raw);
    expectWellFormed(records[1]);
    // "userx bob\r\n" was sent raw: 11 bytes.
    EXPECT_EQ(records[1].bytesReceived(), "11");
    EXPECT_EQ(records[1].bytesSent(), std::to_string(greetingLine().size() + reply.size()));
    EXPECT_EQ(records[1].peer(), "127.0.0.1");
    EXPECT_EQ(records[1].loggedIn(), "0");
}

TEST_F(LoginLogTest, PauseRewritesTheRecordsOfTheClosedSessions) {
    LineClient client = connectGreeted();
    server.pause();
    // Pausing closes the session from the server side. An empty read shows nothing more was sent
    // before the close.
    EXPECT_EQ(client.readUntilClosed(), "");
    const std::vector<LoginRecord> records = recordsOnceClosed(0);
    ASSERT_EQ(records.size(), 1u);
    expectWellFormed(records[0]);
    EXPECT_EQ(records[0].bytesSent(), std::to_string(greetingLine().size()));
}

TEST_F(LoginLogTest, StopRewritesTheRecordsOfOpenConnections) {
    LineClient client = connectGreeted();
    stopServer();
    // No polling here: the record is expected to be rewritten already by the time stopServer
    // returns.
    const std::vector<LoginRecord> records = loginRecords();
    ASSERT_EQ(records.size(), 1u);
    expectWellFormed(records[0]);
    EXPECT_TRUE(isStamp(records[0].disconnectTime())) << records[0].text;
}

} // namespace
} // namespace nalo::systest
