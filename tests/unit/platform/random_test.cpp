#include "Platform/constant_time.h"
#include "Platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace nalo::platform {
namespace {

TEST(RandomNumbers, ThirtyOneBitNumbersDoNotRepeat) {
    std::set<std::int32_t> drawn;
    for (int draw = 0; draw < 16; ++draw) {
        const auto number = random::number31();
        ASSERT_TRUE(number.has_value());
        EXPECT_GE(*number, 0);
        drawn.insert(*number);
    }
    // Sixteen numbers out of 2^31 repeat about once in ten million runs.
    EXPECT_EQ(drawn.size(), 16u);
}

TEST(RandomNumbers, FillsEveryByteAskedFor) {
    std::array<unsigned char, 64> bytes{};
    ASSERT_TRUE(random::fill(bytes.data(), bytes.size()));
    // Sixteen zero bytes at the end would mean they were never written (or a 2^-128 chance).
    EXPECT_TRUE(std::any_of(bytes.end() - 16, bytes.end(), [](unsigned char byte) { return byte != 0; }));
    EXPECT_TRUE(random::fill(bytes.data(), 0));
}

struct ComparisonCase {
    const char* secret;
    const char* given;
    bool equal;
};

TEST(ConstantTimeComparison, EqualOnlyWhenEveryByteAndTheLengthMatch) {
    const ComparisonCase cases[] = {
        {"3.1804289383.bob", "3.1804289383.bob", true},
        {"", "", true},
        {"3.1804289383.bob", "3.1804289384.bob", false},   // one byte differs
        {"3.1804289383.bob", "3.1804289383.bo", false},    // given is shorter
        {"3.1804289383.bob", "3.1804289383.bobx", false},  // given is longer
        {"3.1804289383.bob", "", false},
        {"", "x", false},
        {"3.1.bob", "3.1.BOB", false},                     // case counts
    };
    for (const ComparisonCase& c : cases)
        EXPECT_EQ(equalsInConstantTime(c.secret, c.given), c.equal) << c.secret << " / " << c.given;
}

} // namespace
} // namespace nalo::platform
