#include "Platform/shift_jis.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nalo::platform::sjis {
namespace {

TEST(ShiftJisTables, KnownCodes) {
    EXPECT_EQ(toUnicode('A'), U'A');
    EXPECT_EQ(toUnicode(0x5C), U'\\');
    EXPECT_EQ(toUnicode(0xB1), U'\uFF71');     // ｱ
    EXPECT_EQ(toUnicode(0x82A0), U'\u3042');   // あ
    EXPECT_EQ(toUnicode(0x8ABF), U'\u6F22');   // 漢
    EXPECT_EQ(toUnicode(0x8160), U'\uFF5E');   // ～
    EXPECT_EQ(toUnicode(0x80), 0u);
    EXPECT_EQ(toUnicode(0x8540), 0u);          // unassigned
    EXPECT_EQ(toUnicode(0x81), 0u);            // a lead byte alone
    EXPECT_EQ(fromUnicode(U'\u6F22'), 0x8ABF);
    EXPECT_EQ(fromUnicode(U'\uFF71'), 0xB1);
    EXPECT_EQ(fromUnicode(U'\u00E9'), 0);      // é
    EXPECT_EQ(fromUnicode(U'\U0001F600'), 0);
}

TEST(ShiftJisTables, EveryCodeRoundTripsToItsCanonicalCode) {
    int characters = 0;
    for (int code = 1; code < 0x10000; ++code) {
        const char32_t scalar = toUnicode(static_cast<std::uint16_t>(code));
        if (scalar == 0)
            continue;
        ++characters;
        const std::uint16_t canonical = fromUnicode(scalar);
        ASSERT_NE(canonical, 0) << std::hex << code;
        ASSERT_EQ(toUnicode(canonical), scalar) << std::hex << code;
        ASSERT_EQ(fromUnicode(toUnicode(canonical)), canonical) << std::hex << code;
    }
    EXPECT_GT(characters, 7000);
}

TEST(ShiftJisTables, DuplicatesGoToTheCanonicalCode) {
    EXPECT_EQ(fromUnicode(toUnicode(0xED40)), 0xFA5C);   // NEC-selected IBM extension -> IBM extension
    EXPECT_EQ(fromUnicode(toUnicode(0x8790)), 0x81E0);   // ≒ of the NEC row 13 -> JIS X 0208
    EXPECT_EQ(fromUnicode(toUnicode(0xFA54)), 0x81CA);   // ¬
}

TEST(ShiftJisTables, OneWayForms) {
    EXPECT_EQ(fromUnicode(U'\u301C'), 0x8160);   // WAVE DASH
    EXPECT_EQ(fromUnicode(U'\u00A5'), 0x5C);     // YEN SIGN
}

TEST(ShiftJisText, Utf8RoundTrip) {
    const std::string utf8 = "user 漢字 ｱｲ かな ～\\ ①\r\n";
    const std::string shiftJis = fromUtf8(utf8);
    EXPECT_EQ(shiftJis, "user \x8A\xBF\x8E\x9A \xB1\xB2 \x82\xA9\x82\xC8 \x81\x60\\ \x87\x40\r\n");
    EXPECT_EQ(toUtf8(shiftJis), utf8);
}

TEST(ShiftJisText, FromUtf8) {
    struct Case {
        std::string utf8;
        std::string shiftJis;
    } cases[] = {
        {"caf\xC3\xA9!", "caf?!"},                    // no form in code page 932
        {"a\xF0\x9F\x98\x80" "b", "a?b"},
        {"\x80\xBF" "a", "a"},                        // stray continuation bytes
        {"\xC0\xAF\xF8\x88\x80\x80\x80" "a", "a"},    // bytes that never lead
        {"\xE6\xBC" "a", "a"},                        // truncated by ASCII
        {"\xE6\xE6\xBC\xA2", "\x8A\xBF"},             // truncated by a new lead
        {"\xE6\xBC", ""},                             // truncated by the end
        {"\xE0\x80\xAF" "a", "a"},                    // overlong
        {"\xED\xA0\x80" "a", "a"},                    // surrogate
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [utf8, shiftJis] : cases)
        EXPECT_EQ(fromUtf8(utf8), shiftJis) << utf8;
}

TEST(ShiftJisText, FromUtf8StrictRefusesWhatWouldBeLost) {
    struct Case {
        std::string utf8;
        std::optional<std::string> shiftJis;
    } cases[] = {
        {"user \xE6\xBC\xA2\xEF\xBD\xB1~\\", std::string("user \x8A\xBF\xB1~\\")},
        {"", std::string()},
        {"caf\xC3\xA9", std::nullopt},               // no form in code page 932
        {"a\xF0\x9F\x98\x80", std::nullopt},
        {"a\x80", std::nullopt},                      // a stray continuation byte
        {"\xE6\xBC", std::nullopt},                   // truncated
        {"\xE0\x80\xAF", std::nullopt},               // overlong
        {"\xED\xA0\x80", std::nullopt},               // surrogate
    };
    for (const auto& [utf8, shiftJis] : cases)
        EXPECT_EQ(fromUtf8Strict(utf8), shiftJis) << utf8;
}

TEST(ShiftJisText, ToUtf8) {
    struct Case {
        std::string shiftJis;
        std::string utf8;
    } cases[] = {
        {"\x85\x40" "a", "?a"},         // a pair without a Unicode form
        {"a\x8A", "a"},                 // lead byte at the end
        {"\x8A\r\n", "\r\n"},           // lead byte with an invalid second byte
        {"\x80\xA0\xFD\xFF" "a", "a"},  // bytes that are not characters
    };
    for (const auto& [shiftJis, utf8] : cases)
        EXPECT_EQ(toUtf8(shiftJis), utf8) << shiftJis;
}

TEST(ShiftJisLiteral, ConvertedOnceAndKeptByText) {
    const std::string& first = literal("無通信切断");
    EXPECT_EQ(first, fromUtf8("無通信切断"));
    EXPECT_EQ(&literal("無通信切断"), &first);
    const std::string copy = "無通信切断";
    EXPECT_EQ(&literal(copy.c_str()), &first);
    EXPECT_NE(&literal("切断"), &first);
}

} // namespace
} // namespace nalo::platform::sjis
