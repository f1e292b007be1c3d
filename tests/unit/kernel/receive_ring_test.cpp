/*
 * Tests ReceiveRing, the fixed-capacity buffer that collects received bytes and hands out complete
 * lines. Each case runs under two push styles, single bytes or whole runs where push reports how
 * many bytes it took, and both must give the same lines. The cases show that CR and other control
 * bytes below space are dropped, while 0x7F and higher bytes stay. A full ring drops its oldest
 * bytes and holds kCapacity - 1. removeLast and the remembered search position stay right across
 * wraps.
 */
#include "Kernel/core/receive_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace nalo::kernel {
namespace {

using Take = ReceiveRing::Take;

// Every case runs twice: bytes pushed one at a time, and runs of bytes pushed at once
// as the session does with plain text.
class RingInput : public testing::TestWithParam<bool> {
protected:
    void push(ReceiveRing& ring, const std::string& bytes) const {
        if (!GetParam()) {
            for (char byte : bytes)
                ring.push(static_cast<std::uint8_t>(byte));
            return;
        }
        // A run may be accepted only in part, so the loop drops what push reports taken and offers
        // the rest again.
        for (std::string_view rest = bytes; !rest.empty();)
            rest.remove_prefix(ring.push(rest));
    }
};

// Takes lines until the ring has no complete line left; empty lines show as "".
std::vector<std::string> takeAll(ReceiveRing& ring) {
    std::vector<std::string> lines;
    std::string line;
    // An EmptyLine result is recorded as "" without reading line.
    for (Take take; (take = ring.takeLine(line)) != Take::Incomplete;)
        lines.push_back(take == Take::Line ? line : "");
    return lines;
}

using Lines = std::vector<std::string>;

TEST_P(RingInput, LineEndsAndControlBytes) {
    struct Case {
        std::string input;
        Lines lines;
    } cases[] = {
        {"user alice\r\n", {"user alice"}},
        {"user alice\n", {"user alice"}},
        {"user\talice\n", {"useralice"}},
        {"a\x01\x1B" "b\x7F\xFF\n", {"ab\x7F\xFF"}},
        {"one\ntwo\r\n", {"one", "two"}},
        {"one\n\ntwo\n", {"one", "", "two"}},
        {"\r\n\t\n", {"", ""}},
        {"partial", {}},
        {"done\npartial", {"done"}},
    };
    for (const auto& [input, lines] : cases) {
        ReceiveRing ring;
        push(ring, input);
        EXPECT_EQ(takeAll(ring), lines) << input;
    }
}

TEST_P(RingInput, IncompleteLineWaitsForItsLineFeed) {
    ReceiveRing ring;
    std::string line = "stale";
    push(ring, "user al");
    EXPECT_EQ(ring.takeLine(line), Take::Incomplete);
    // The partial line stays buffered as seven bytes, with no line to take.
    EXPECT_EQ(ring.size(), 7u);
    push(ring, "ice\r");
    // A CR alone ends nothing; the line only comes out once the line feed arrives.
    EXPECT_EQ(ring.takeLine(line), Take::Incomplete);
    push(ring, "\n");
    ASSERT_EQ(ring.takeLine(line), Take::Line);
    EXPECT_EQ(line, "user alice");
    EXPECT_TRUE(ring.empty());
}

TEST_P(RingInput, EmptyLineIsConsumed) {
    ReceiveRing ring;
    std::string line;
    push(ring, "\r\nquit\n");
    EXPECT_EQ(ring.takeLine(line), Take::EmptyLine);
    EXPECT_EQ(ring.takeLine(line), Take::Line);
    EXPECT_EQ(line, "quit");
}

TEST_P(RingInput, LinesCrossTheEndOfTheBuffer) {
    ReceiveRing ring;
    for (int round = 0; round < 10; ++round) {
        // Each round pushes 306 bytes, so over ten rounds the positions move past the buffer's end
        // and later lines wrap.
        const std::string text = std::string(300, static_cast<char>('a' + round)) + " end";
        push(ring, text + "\r\n");
        EXPECT_EQ(takeAll(ring), Lines{text});
        EXPECT_TRUE(ring.empty());
    }
}

TEST_P(RingInput, LongLineKeepsItsLastBytes) {
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    ReceiveRing ring;
    push(ring, "lost\n" + text);
    EXPECT_TRUE(ring.full());
    // A full ring holds kCapacity - 1 bytes; "lost\n" was among the oldest bytes dropped, so it
    // never comes out as a line.
    EXPECT_EQ(ring.size(), ReceiveRing::kCapacity - 1);
    push(ring, "\n");
    // The line feed also needs a place, so one more old byte is dropped and the line keeps its
    // last kCapacity - 2 bytes.
    EXPECT_EQ(takeAll(ring), Lines{text.substr(text.size() - (ReceiveRing::kCapacity - 2))});
    push(ring, "next\n");
    EXPECT_EQ(takeAll(ring), Lines{"next"});
}

TEST_P(RingInput, BackspaceRemovesTheLastByte) {
    ReceiveRing ring;
    push(ring, "usx");
    ring.removeLast();
    push(ring, "er alicf");
    ring.removeLast();
    push(ring, "e\n");
    EXPECT_EQ(takeAll(ring), Lines{"user alice"});
}

TEST_P(RingInput, BackspaceOnAnEmptyRingDoesNothing) {
    ReceiveRing ring;
    ring.removeLast();
    EXPECT_TRUE(ring.empty());
    push(ring, "a\n");
    takeAll(ring);
    ring.removeLast();
    EXPECT_TRUE(ring.empty());
    push(ring, "b\n");
    EXPECT_EQ(takeAll(ring), Lines{"b"});
}

TEST_P(RingInput, BackspaceAtTheStartOfTheBuffer) {
    ReceiveRing ring;
    // After kCapacity bytes the ring holds kCapacity - 1; removeLast must step back across index 0
    // to the buffer's end.
    push(ring, std::string(ReceiveRing::kCapacity, 'x'));   // the write position wraps to 0
    ring.removeLast();
    EXPECT_EQ(ring.size(), ReceiveRing::kCapacity - 2);
    push(ring, "\n");
    EXPECT_EQ(takeAll(ring), Lines{std::string(ReceiveRing::kCapacity - 2, 'x')});
}

// The ring remembers how far it looked for a line feed; what it remembers must follow the
// bytes: asked between pieces, after the oldest bytes were dropped, after backspaces.
TEST_P(RingInput, LinesAskedForPieceByPieceComeWhole) {
    ReceiveRing ring;
    std::string line;
    for (const std::string piece : {"us", "er al", "ice"}) {
        push(ring, piece);
        EXPECT_EQ(ring.takeLine(line), Take::Incomplete);
    }
    push(ring, "x");
    EXPECT_EQ(ring.takeLine(line), Take::Incomplete);
    // The two backspaces remove the x and the e, and the next push puts the e back.
    ring.removeLast();
    ring.removeLast();
    push(ring, "e\npass");
    EXPECT_EQ(takeAll(ring), Lines{"user alice"});
    push(ring, " a\n");
    EXPECT_EQ(takeAll(ring), Lines{"pass a"});

    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
        push(ring, text.substr(text.size() - 1));
        // Asking every seventh byte makes the ring remember a search position while the oldest
        // bytes are dropped beneath it.
        if (i % 7 == 0) {
            EXPECT_EQ(ring.takeLine(line), Take::Incomplete);
        }
    }
    push(ring, "\n");
    EXPECT_EQ(takeAll(ring), Lines{text.substr(text.size() - (ReceiveRing::kCapacity - 2))});
}

INSTANTIATE_TEST_SUITE_P(PushStyles, RingInput, testing::Bool(),
                         [](const auto& info) { return info.param ? "InRuns" : "ByteByByte"; });

} // namespace
} // namespace nalo::kernel
