// How received bytes become command lines: line ends, empty lines, lines split over
// packets, backspace and lines longer than the receive ring.
#include "server_test.h"

#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace nalo::systest {
namespace {

using namespace std::chrono_literals;

// Long enough for the server to read one packet before the next is sent.
constexpr auto kBetweenPackets = 100ms;

struct PacketsCase {
    const char* name;
    std::vector<std::string> packets;  // sent one after another, apart
    std::vector<std::string> quoted;   // the lines answered with error 9999, in order
    friend void PrintTo(const PacketsCase& c, std::ostream* os) { *os << c.name; }
};

class PacketsTest : public StartedServerTest, public ::testing::WithParamInterface<PacketsCase> {};

TEST_P(PacketsTest, DispatchesEachCompleteLineInOrder) {
    LineClient client = connectGreeted();
    for (const std::string& packet : GetParam().packets) {
        ASSERT_TRUE(client.sendRaw(packet));
        std::this_thread::sleep_for(kBetweenPackets);
    }
    for (const std::string& line : GetParam().quoted) EXPECT_EQ(client.readLine(), unknownCommandReply(line));
    // Nothing else was dispatched: the next reply is the one to this marker.
    ASSERT_TRUE(client.sendLine("userx marker"));
    EXPECT_EQ(client.readLine(), unknownCommandReply("userx marker"));
}

INSTANTIATE_TEST_SUITE_P(
    Framing, PacketsTest,
    ::testing::Values(
        PacketsCase{"TwoLinesInOnePacket", {"userx a\nuserx b\r\n"}, {"userx a", "userx b"}},
        PacketsCase{"EmptyLineBetween", {"userx a\n\nuserx b\n"}, {"userx a", "userx b"}},
        PacketsCase{"EmptyCrLfLinesBetween", {"userx a\r\n\r\n\r\nuserx b\r\n"}, {"userx a", "userx b"}},
        PacketsCase{"EmptyLinesFirst", {"\n\r\nuserx a\n"}, {"userx a"}},
        PacketsCase{"EmptyLineAlone", {"\r\n"}, {}},
        PacketsCase{"OnlyControlBytes", {"\x01\x02\t\r\n", "userx a\n"}, {"userx a"}},
        PacketsCase{"SplitCommand", {"user", "x ali", "ce\n"}, {"userx alice"}},
        PacketsCase{"SplitBeforeLineEnd", {"userx alice\r", "\n"}, {"userx alice"}},
        PacketsCase{"PartialAfterComplete", {"userx a\nuserx ", "b\n"}, {"userx a", "userx b"}},
        PacketsCase{"BackspaceInPacket", {"userxy\b alice\n"}, {"userx alice"}},
        PacketsCase{"BackspaceAcrossPackets", {"userxyz", "\b\b alice\n"}, {"userx alice"}},
        PacketsCase{"BackspaceOnEmptyRing", {"\b\buserx a\n"}, {"userx a"}},
        PacketsCase{"BackspaceAfterCompleteLine", {"userx a\n", "\buserx b\n"}, {"userx a", "userx b"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The receive ring holds 2047 bytes, the line end included: a longer line keeps its last
// 2047 bytes and the connection goes on, whatever the code set.
class LongLineTest : public ServerTest, public ::testing::WithParamInterface<int> {};

constexpr std::size_t kRingBytes = 2047;

TEST_P(LongLineTest, KeepsTheLastBytesThatFitTheRingAndGoesOn) {
    workSpace.setSetting("SeverInfo", "Codeset", GetParam());
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();

    for (const std::string lineEnd : {"\n", "\r\n"}) {
        for (const std::size_t length : {2044u, 2045u, 2046u, 2047u, 2048u, 4095u, 6000u}) {
            SCOPED_TRACE("line of " + std::to_string(length) + " bytes and " + std::to_string(lineEnd.size()) +
                         " line end bytes");
            // Letters that no short shift maps onto themselves, so a line cut a few bytes off shows.
            std::string line;
            for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('a' + (i + i / 26) % 26);
            ASSERT_TRUE(client.sendRaw(line + lineEnd));
            const std::size_t room = kRingBytes - lineEnd.size();
            const std::string kept = line.size() > room ? line.substr(line.size() - room) : line;
            EXPECT_EQ(client.readLine(), unknownCommandReply(kept));
            ASSERT_TRUE(client.sendLine("userx next"));
            EXPECT_EQ(client.readLine(), unknownCommandReply("userx next"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CodeSets, LongLineTest, ::testing::Values(4, 2, 5),
                         [](const auto& info) { return "Codeset" + std::to_string(info.param); });


// Server CPU seconds so far (user and system), from /proc.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stol(field);
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Server CPU seconds for 4 MiB sent as chunks of `chunk`, up to the reply to a marker.
double cpuForStream(ServerProcess& server, LineClient& client, const std::string& chunk) {
    const double before = cpuSeconds(server.pid());
    for (std::size_t sent = 0; sent < (std::size_t{4} << 20); sent += chunk.size())
        if (!client.sendRaw(chunk)) return -1;
    client.sendLine("\nuserx marker");
    while (true) {
        const auto line = client.tryReadLine(std::chrono::seconds(60));
        if (!line || *line == unknownCommandReply("userx marker")) break;
    }
    return cpuSeconds(server.pid()) - before;
}

// A client that streams without line feeds keeps the ring full: each received byte is
// looked at once, not once per byte held, so such a stream costs no more than the same
// bytes in short lines (which also get their replies). Compared with each other, the two
// streams cost alike in any build; the waste this catches made one 20 times the other.
TEST_F(StartedServerTest, AStreamWithoutLineFeedsCostsNoMoreThanShortLines) {
    LineClient client = connectGreeted();
    const double inLines = cpuForStream(server, client, std::string(1023, 'x') + "\n");
    const double withoutLineFeeds = cpuForStream(server, client, std::string(1024, 'x'));
    ASSERT_GE(inLines, 0);
    ASSERT_GE(withoutLineFeeds, 0);
    EXPECT_LT(withoutLineFeeds, 2 * inLines + 0.2) << "in lines " << inLines << " s";
}
} // namespace
} // namespace nalo::systest
