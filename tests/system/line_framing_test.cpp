// How received bytes become command lines: line ends, empty lines, lines split over
// packets, backspace and lines longer than the receive ring.
#include "server_test.h"

#include <thread>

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

} // namespace
} // namespace nalo::systest
