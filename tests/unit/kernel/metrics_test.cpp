// The server's figures for monitoring: counters that follow what clients do, gauges read
// from the tables, and the text in the Prometheus exposition format. Driven in process on
// a started kernel with relay clients and one network client.
#include "Kernel/core/metrics.h"
#include "Kernel/core/vesk.h"
#include "Platform/message_loop.h"
#include "started_kernel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace nalo::kernel;

namespace {

// Sample name (labels included, e.g. `nalotalk_sessions{kind="relay"}`) -> value.
using Samples = std::map<std::string, long long>;

// The first call with a null buffer and size 0 only returns the length. The second call has room
// for the text plus the terminator, which resize then drops.
std::string metricsText() {
    const int length = VeskMetrics(nullptr, 0);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    EXPECT_EQ(VeskMetrics(text.data(), length + 1), length);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

Samples samplesOf(const std::string& text) {
    Samples samples;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == '#') continue;
        // A sample's name, labels included, is everything before the last blank; its value is what
        // follows.
        const std::size_t space = line.rfind(' ');
        samples[line.substr(0, space)] = std::stoll(line.substr(space + 1));
    }
    return samples;
}

Samples currentSamples() { return samplesOf(metricsText()); }

// How much each sample moved between two readings.
Samples change(const Samples& before, const Samples& after) {
    Samples moved;
    // A name missing from before counts from 0, so a sample that first appears moves by its whole
    // value; names found only in before are not listed.
    for (const auto& [name, value] : after) moved[name] = value - (before.contains(name) ? before.at(name) : 0);
    return moved;
}

class Metrics : public nalo::kernel::testing::StartedKernel {
protected:
    void prepare() override { writeUsers({"alice", "bob"}); }

    // Logs in with the id as password, then polls once more so the greeting and login lines are
    // drained.
    std::string loggedIn(const std::string& id) {
        const std::string key = poll("0", "");
        poll(key, "user " + id);
        EXPECT_NE(poll(key, "pass " + id).find("+OK\r\n"), std::string::npos) << id;
        poll(key, "");
        return key;
    }
};

TEST_F(Metrics, FiguresFollowTwoUsersThroughLoginCallAndChat) {
    // Figures are compared as changes from this reading, so whatever the kernel counted on
    // starting does not matter.
    const Samples atStart = currentSamples();

    const std::string alice = loggedIn("alice");
    const std::string bob = loggedIn("bob");
    // "+OK 1" gives the call number 1 that ring, ata and msg refer to.
    ASSERT_EQ(poll(alice, "call bob,hello,").substr(0, 7), "+OK 1\r\n");
    ASSERT_NE(poll(bob, "").find("#ring 1,alice,"), std::string::npos);
    ASSERT_NE(poll(bob, "ata 1").find("#con 1,"), std::string::npos);
    // Drains alice's connection notice before she chats.
    poll(alice, "");
    ASSERT_NE(poll(alice, "msg 1,hi bob").find("+OK\r\n"), std::string::npos);
    ASSERT_NE(poll(bob, "").find("hi bob"), std::string::npos);

    const Samples inCall = change(atStart, currentSamples());
    EXPECT_EQ(inCall.at("nalotalk_sessions{kind=\"relay\"}"), 2);
    EXPECT_EQ(inCall.at("nalotalk_sessions_accepted_total{kind=\"relay\"}"), 2);
    EXPECT_EQ(inCall.at("nalotalk_sessions_accepted_total{kind=\"network\"}"), 0);
    EXPECT_EQ(inCall.at("nalotalk_logged_on"), 2);
    EXPECT_EQ(inCall.at("nalotalk_logins_total"), 2);
    EXPECT_EQ(inCall.at("nalotalk_calls"), 1);
    EXPECT_EQ(inCall.at("nalotalk_calls_started_total"), 1);
    // The call's subject is a chat line on alice's behalf, then alice's own.
    EXPECT_EQ(inCall.at("nalotalk_chat_messages_total"), 2);
    // Greetings, login replies, ring, answer, the chat lines to both and their "+OK"s.
    EXPECT_GE(inCall.at("nalotalk_deliveries_total"), 12);

    poll(alice, "quit");
    poll(bob, "quit");
    // Gauges fall back to their starting values, while the totals keep what they gained.
    const Samples afterQuit = change(atStart, currentSamples());
    EXPECT_EQ(afterQuit.at("nalotalk_sessions{kind=\"relay\"}"), 0);
    EXPECT_EQ(afterQuit.at("nalotalk_logged_on"), 0);
    EXPECT_EQ(afterQuit.at("nalotalk_calls"), 0);
    EXPECT_EQ(afterQuit.at("nalotalk_logins_total"), 2);
    EXPECT_EQ(afterQuit.at("nalotalk_calls_started_total"), 1);
}

TEST_F(Metrics, LinesToClosedSessionsAreNoDeliveries) {
    const std::string key = poll("0", "");
    // Here the relay key minus one is the session's slot.
    TalkSession& session = *server().session(static_cast<std::size_t>(std::stoi(key) - 1));
    // Drains the greeting so that only the next send counts.
    poll(key, "");
    const Samples before = currentSamples();
    session.send("+OK\r\n");
    // A send to an open session counts one delivery; after close the same send adds nothing.
    EXPECT_EQ(change(before, currentSamples()).at("nalotalk_deliveries_total"), 1);
    session.close();
    session.send("+OK\r\n");
    EXPECT_EQ(change(before, currentSamples()).at("nalotalk_deliveries_total"), 1);
}

// A blocking loopback client of the started kernel, whose loop this test turns.
class NetworkClient {
public:
    explicit NetworkClient(int port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect is recorded, not thrown, so the test can assert on connected().
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~NetworkClient() { ::close(socket_); }
    bool connected() const { return connected_; }

    void sendLine(const std::string& line) {
        const std::string bytes = line + "\r\n";
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test.
        ASSERT_EQ(::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    // Turns the kernel's loop until a whole line has come (a generous bound, not a timing).
    std::string readLine() {
        // The kernel's loop runs on this thread, so the client must turn it for the server to
        // accept, read and reply.
        auto& loop = nalo::platform::MessageLoop::instance().context();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (received_.find("\r\n") == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
            // Each pass runs at most one handler for up to 10 ms, then takes whatever bytes have
            // arrived without blocking.
            loop.run_one_for(std::chrono::milliseconds(10));
            char buffer[4096];
            const ssize_t got = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) received_.append(buffer, static_cast<std::size_t>(got));
        }
        const std::size_t end = received_.find("\r\n");
        // After 10 s without a whole line the result is empty, and the caller's assertion reports
        // it.
        if (end == std::string::npos) return {};
        const std::string line = received_.substr(0, end + 2);
        received_.erase(0, end + 2);
        return line;
    }

private:
    int socket_;
    bool connected_ = false;
    // Holds any bytes past the first CRLF for the next readLine.
    std::string received_;
};

TEST_F(Metrics, NetworkBytesAreCountedBothWays) {
    const Samples before = currentSamples();
    NetworkClient client(server().listener().port());
    ASSERT_TRUE(client.connected());
    const std::string greeting = client.readLine();
    ASSERT_EQ(greeting, server().greeting());
    client.sendLine("hello");
    const std::string reply = client.readLine();
    // "hello" is not a command, so the reply is an error.
    ASSERT_EQ(reply.substr(0, 5), "-ERR ");

    const Samples moved = change(before, currentSamples());
    EXPECT_EQ(moved.at("nalotalk_sessions{kind=\"network\"}"), 1);
    EXPECT_EQ(moved.at("nalotalk_sessions_accepted_total{kind=\"network\"}"), 1);
    // "hello\r\n" is 7 bytes.
    EXPECT_EQ(moved.at("nalotalk_received_bytes_total"), static_cast<long long>(std::string("hello\r\n").size()));
    EXPECT_EQ(moved.at("nalotalk_sent_bytes_total"), static_cast<long long>(greeting.size() + reply.size()));
    // Two deliveries: the greeting and the error reply.
    EXPECT_EQ(moved.at("nalotalk_deliveries_total"), 2);
}

// Every sample follows the HELP and TYPE lines of its family; counters end in _total;
// gauges do not; names carry the server's prefix; every value is a whole number.
TEST_F(Metrics, TextIsValidExposition) {
    // A logged-in user makes sure the session and logon families have something to show.
    loggedIn("alice");
    const std::string text = metricsText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');

    std::map<std::string, std::string> typeOf;
    std::set<std::string> helped;
    std::string family;
    std::istringstream lines(text);
    // family is the name from the latest HELP line; each TYPE line and sample that follows must
    // carry that same name.
    for (std::string line; std::getline(lines, line);) {
        SCOPED_TRACE(line);
        ASSERT_FALSE(line.empty());
        std::istringstream words(line);
        if (line.starts_with("# HELP ")) {
            std::string hash, keyword;
            words >> hash >> keyword >> family;
            EXPECT_TRUE(helped.insert(family).second) << "HELP given twice";
            continue;
        }
        if (line.starts_with("# TYPE ")) {
            std::string hash, keyword, name, type;
            words >> hash >> keyword >> name >> type;
            EXPECT_EQ(name, family) << "TYPE without its HELP just before";
            EXPECT_TRUE(typeOf.emplace(name, type).second) << "TYPE given twice";
            EXPECT_TRUE(type == "counter" || type == "gauge");
            // A family is a counter exactly when its name ends in "_total".
            EXPECT_EQ(type == "counter", name.ends_with("_total"));
            continue;
        }
        // The family name is the sample's text up to its first "{" or blank.
        const std::string name = line.substr(0, line.find_first_of("{ "));
        EXPECT_TRUE(name.starts_with("nalotalk_"));
        EXPECT_EQ(name, family) << "sample outside its family";
        EXPECT_TRUE(typeOf.contains(name)) << "sample before its TYPE";
        const std::string value = line.substr(line.rfind(' ') + 1);
        // Only digits are allowed, so a sign or a decimal point would fail.
        EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos);
        if (line.find('{') != std::string::npos) {
            EXPECT_NE(line.find("\"} "), std::string::npos) << "label set not closed";
        }
    }
    for (const char* wanted : {"nalotalk_sessions", "nalotalk_logged_on", "nalotalk_calls",
                               "nalotalk_agent_scripts_running", "nalotalk_sessions_accepted_total",
                               "nalotalk_logins_total", "nalotalk_calls_started_total", "nalotalk_chat_messages_total",
                               "nalotalk_deliveries_total", "nalotalk_received_bytes_total", "nalotalk_sent_bytes_total",
                               "nalotalk_mails_sent_total", "nalotalk_mails_failed_total", "nalotalk_mails_dropped_total"})
        EXPECT_TRUE(typeOf.contains(wanted)) << wanted;
}

TEST_F(Metrics, ShortBufferGetsTheWholeLengthAndATerminatedPrefix) {
    const std::string text = metricsText();
    const int length = static_cast<int>(text.size());
    // Sizes below, at and above the text length. Size 1 keeps nothing but the terminator, and size
    // length keeps all but the last character.
    for (const int size : {1, 2, 17, length - 1, length, length + 1, length + 100}) {
        SCOPED_TRACE(size);
        // Eight extra 'x' bytes past size show any write beyond the buffer.
        std::vector<char> buffer(static_cast<std::size_t>(size) + 8, 'x');
        EXPECT_EQ(VeskMetrics(buffer.data(), size), length);
        // For size 17, 16 characters are kept and buffer[16] is '\0'; for length + 100, the whole
        // text is kept.
        const std::size_t kept = static_cast<std::size_t>(std::min(size - 1, length));
        EXPECT_EQ(std::string(buffer.data(), kept), text.substr(0, kept));
        EXPECT_EQ(buffer[kept], '\0');
        EXPECT_EQ(buffer[static_cast<std::size_t>(size)], 'x') << "written past the buffer";
    }
    char untouched = 'x';
    // Size 0 writes nothing, not even a terminator, yet still returns the length.
    EXPECT_EQ(VeskMetrics(&untouched, 0), length);
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(VeskMetrics(nullptr, 100), length);
}

} // namespace
