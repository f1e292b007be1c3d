/*
 * Tests the escaping used for stored text. Breaks, tabs and backslashes become backslash escapes,
 * and other control bytes are dropped. A Shift_JIS double-byte character whose second byte is 0x5C
 * is kept as one character, not read as a backslash. Decoding to text, to HTML and to a list, and
 * the round trip, are checked on the same rules.
 */
#include "Store/stored_text.h"

#include <gtest/gtest.h>

using namespace nalo::store;

namespace {

// 表 in Shift_JIS: its second byte is a backslash.
const std::string kHyo = "\x95\x5c";

} // namespace

// "a\r\nb" stores as "a\\nb" because CR LF collapses into one escape. 0x7F survives while 0x01 and
// 0x1F are dropped. In kHyo + "\\" only the lone trailing backslash is doubled.
TEST(StoredText, EncodingEscapesBreaksTabsAndBackslashesAndDropsOtherControls) {
    const struct {
        std::string text;
        std::string stored;
    } cases[] = {
        {"a\nb", "a\\nb"},
        {"a\r\nb", "a\\nb"},
        {"a\tb", "a\\tb"},
        {"a\\b", "a\\\\b"},
        {"\\n", "\\\\n"},
        {"a\x01\x1f\x7f" "b", "a\x7f" "b"},
        {kHyo, kHyo},
        {kHyo + "n", kHyo + "n"},
        {kHyo + "\\", kHyo + "\\\\"},
        {kHyo + "\n", kHyo + "\\n"},
        // A lead byte before a control byte is no character: the control byte is handled alone.
        {"\x95\n", "\x95\\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(encodeStoredText(c.text), c.stored) << c.text;
}

// decodeStoredText turns the escape into CR LF and decodeStoredHtml into <br>. An unknown escape
// or a final lone backslash is kept as written. Raw control bytes, raw CR LF included, are
// dropped.
TEST(StoredText, TheThreeDecodersDifferOnlyInTheLineBreak) {
    const struct {
        std::string stored;
        std::string text;
        std::string html;
    } cases[] = {
        {"a\\nb", "a\r\nb", "a<br>b"},
        {"a\\tb", "a\tb", "a\tb"},
        {"a\\\\nb", "a\\nb", "a\\nb"},
        {"a\\xb", "a\\xb", "a\\xb"},     // a backslash before anything else stays
        {"a\\", "a\\", "a\\"},
        {"a\x01\r\nb", "ab", "ab"},       // control bytes are dropped
        {kHyo + "n", kHyo + "n", kHyo + "n"},
        {kHyo + "\\n", kHyo + "\r\n", kHyo + "<br>"},
        {kHyo + "\\\\", kHyo + "\\", kHyo + "\\"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeStoredText(c.stored), c.text) << c.stored;
        EXPECT_EQ(decodeStoredHtml(c.stored), c.html) << c.stored;
    }
}

// "a\\n\\nb" gives only "a" because the empty second item ends the list. In the last case the
// escaped backslash is read before the break escape.
TEST(StoredText, ListsEndAtTheFirstEmptyItem) {
    using List = std::vector<std::string>;
    const struct {
        std::string stored;
        List items;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\\nb", {"a", "b"}},
        {"a\\nb\\n", {"a", "b"}},
        {"a\\n\\nb", {"a"}},
        {"\\na", {}},
        {kHyo + "n\\nx", {kHyo + "n", "x"}},
        {"http://x/?a=\\\\\\nb", {"http://x/?a=\\", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeStoredList(c.stored), c.items) << c.stored;
}

// Round-trips CR LF, a tab and kHyo before both a backslash and an "n", where a wrong lead-byte
// check would change the bytes.
TEST(StoredText, TextWithCrLfBreaksSurvivesStorage) {
    const std::string text = "line 1\r\n\t" + kHyo + "\\path\r\n" + kHyo + "n";
    EXPECT_EQ(decodeStoredText(encodeStoredText(text)), text);
}
