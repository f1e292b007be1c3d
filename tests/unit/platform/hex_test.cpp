// Hexadecimal digits: bytes out and back, and what is not hexadecimal.
#include "Platform/hex.h"

#include <gtest/gtest.h>

namespace nalo::platform::hex {
namespace {

TEST(Hex, BytesGoOutAndComeBack) {
    const std::string bytes("\x00\x7f\x80\xff\x5c", 5);
    EXPECT_EQ(encode(bytes), "007f80ff5c");
    EXPECT_EQ(encode(bytes, Case::Upper), "007F80FF5C");
    EXPECT_EQ(decode("007F80ff5c"), bytes);
    EXPECT_EQ(decode(""), std::string());
}

TEST(Hex, AnythingElseIsRefused) {
    for (const char* text : {"0", "0g", "g0", "+1", " 1", "1 ", "0x"}) EXPECT_FALSE(decode(text)) << text;
    EXPECT_EQ(digitValue('/'), -1);
    EXPECT_EQ(digitValue(':'), -1);
    EXPECT_EQ(digitValue('F'), 15);
}

} // namespace
} // namespace nalo::platform::hex
