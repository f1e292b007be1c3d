// A client that stops reading must not hold up the server: once its unsent output passes
// 1 MiB it is closed and logged, and everyone else is served meanwhile.
#include "server_test.h"

#include "wait.h"

#include <atomic>
#include <thread>

namespace nalo::systest {
namespace {

using namespace std::chrono_literals;

// Upper bounds of the flood: far beyond the 1 MiB limit plus the socket buffers.
constexpr std::size_t kFloodLimitBytes = 96u << 20;
constexpr auto kFloodLimitTime = 60s;
// How long another client may wait for its reply while the flood goes on.
constexpr auto kPromptReply = 2s;

// Sends long unknown commands without ever reading, until the server shuts the door.
class Flooder {
public:
    explicit Flooder(int port) : client_(port, {.receiveBufferBytes = 4096, .timeout = 10s}) {}
    ~Flooder() { join(); }

    bool connected() const { return client_.connected(); }
    void start() { thread_ = std::thread([this] { run(); }); }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    std::size_t sentBytes() const { return sent_; }
    bool running() const { return !finished_; }
    // True when a send failed; failure() tells why (closed by the server, or no room).
    bool refused() const { return refused_; }
    std::string failure() const { return client_.error(); }
    LineClient& client() { return client_; }

private:
    void run() {
        std::string packet;
        for (int i = 0; i < 16; ++i) packet += "floodx " + std::string(1000, 'f') + "\n";
        const auto deadline = std::chrono::steady_clock::now() + kFloodLimitTime;
        while (sent_ < kFloodLimitBytes && std::chrono::steady_clock::now() < deadline) {
            if (!client_.sendRaw(packet)) {
                refused_ = true;
                break;
            }
            sent_ += packet.size();
        }
        finished_ = true;
    }

    LineClient client_;
    std::thread thread_;
    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> refused_{false};
};

using FlowControlTest = StartedServerTest;

TEST_F(FlowControlTest, ClientThatStopsReadingIsClosedWhileOthersAreServed) {
    LineClient other = connectGreeted();
    Flooder flooder(port());
    ASSERT_TRUE(flooder.connected());
    flooder.start();

    ASSERT_TRUE(waitUntil([&] { return flooder.sentBytes() >= (1u << 20) || !flooder.running(); }, 10s));
    int probesDuringFlood = 0;
    for (int probe = 0; probe < 20 && flooder.running(); ++probe, ++probesDuringFlood) {
        const std::string command = "userx probe" + std::to_string(probe);
        ASSERT_TRUE(other.sendLine(command));
        EXPECT_EQ(other.tryReadLine(kPromptReply), unknownCommandReply(command))
            << "probe " << probe << " after " << flooder.sentBytes() << " bytes of flood";
        std::this_thread::sleep_for(50ms);
    }
    flooder.join();
    EXPECT_TRUE(flooder.refused()) << "the flood of " << flooder.sentBytes() << " bytes was never refused";
    EXPECT_EQ(flooder.failure().find("no room"), std::string::npos)
        << "the server stopped reading instead of closing: " << flooder.failure();
    EXPECT_GT(flooder.sentBytes(), 1u << 20) << "closed before its output could pass 1 MiB";
    EXPECT_TRUE(flooder.client().readUntilClosed(5s).has_value()) << "the flooder's connection stays open";
    RecordProperty("probesDuringFlood", probesDuringFlood);

    ASSERT_TRUE(waitForEvents("000050")) << "no event 000050";
    const std::vector<EventLine> stalled = eventsWithCode("000050");
    ASSERT_EQ(stalled.size(), 1u);
    EXPECT_EQ(stalled[0].text, sjis("送信が滞ったので切断しました。ID: IP:127.0.0.1"));
    EXPECT_TRUE(stalled[0].wellFormed) << stalled[0].raw;

    ASSERT_EQ(loginRecords().size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return !loginRecords()[1].disconnectTime().empty(); }))
        << "the flooder's login record is not rewritten at close";

    // The server goes on as before.
    ASSERT_TRUE(other.sendLine("userx after"));
    EXPECT_EQ(other.readLine(), unknownCommandReply("userx after"));
    LineClient newcomer = connectGreeted();
}

TEST_F(FlowControlTest, SlowReaderThatCatchesUpKeepsItsConnection) {
    // Output below the limit waits for a client that reads late; nothing is lost.
    LineClient client = connectGreeted({.receiveBufferBytes = 4096});
    const std::string command = "userx " + std::string(1000, 's');
    constexpr int kCommands = 880;  // about 0.87 MiB of replies
    std::string packet;
    for (int i = 0; i < kCommands; ++i) packet += command + "\n";
    ASSERT_TRUE(client.sendRaw(packet));
    std::this_thread::sleep_for(500ms);
    for (int i = 0; i < kCommands; ++i) ASSERT_EQ(client.readLine(), unknownCommandReply(command)) << "reply " << i;
    ASSERT_TRUE(client.sendLine("quit"));
    EXPECT_EQ(client.readLine(), kGoodbyeLine);
    EXPECT_TRUE(eventsWithCode("000050").empty());
}

} // namespace
} // namespace nalo::systest
