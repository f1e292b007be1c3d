/*
 * Checks the comma-separated field reader and its inverse. readField returns one field from the
 * text and moves a shared position past it. The tests show that a blank before a field is dropped,
 * while blanks inside a field or before its comma are kept. They also show that a quoted field may
 * hold commas and doubled quotes, and that reading past the end yields empty fields. fieldAt picks
 * a field by index from the start. quote wraps text so that readField gives it back unchanged.
 */
#include "Kernel/core/fields.h"

#include <gtest/gtest.h>

#include <vector>

using namespace nalo::kernel;

namespace {

// Every call shares one position, so each field starts where the last one stopped; once the text
// is used up, further calls keep returning "".
std::vector<std::string> allFields(std::string_view text, std::size_t count) {
    std::vector<std::string> fields;
    std::size_t position = 0;
    for (std::size_t i = 0; i < count; ++i) fields.push_back(readField(text, position));
    return fields;
}

} // namespace

TEST(FieldReader, QuotedFieldsBlanksAndEmptyFields) {
    // After the closing quote of "b,c", the blank and comma are consumed, so the next read meets
    // ",," and yields one empty field before "d".
    EXPECT_EQ(allFields(R"( a, "b,c" ,,d)", 4), (std::vector<std::string>{"a", "b,c", "", "d"}));
}

TEST(FieldReader, DoubledQuoteStandsForOne) {
    EXPECT_EQ(allFields(R"("a""b",c)", 2), (std::vector<std::string>{"a\"b", "c"}));
}

TEST(FieldReader, EmptyTextGivesEmptyFieldAndStaysAtEnd) {
    std::size_t position = 0;
    EXPECT_EQ(readField("", position), "");
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(allFields("x", 3), (std::vector<std::string>{"x", "", ""}));
}

TEST(FieldReader, SpacesInsideAndBeforeCommaBelongToTheField) {
    EXPECT_EQ(allFields("a b ,c", 2), (std::vector<std::string>{"a b ", "c"}));
}

TEST(FieldReader, TextAfterClosingQuoteBeginsTheNextField) {
    // Only a blank or comma after a closing quote is skipped; the "b" becomes the start of the
    // second field.
    EXPECT_EQ(allFields(R"("a"b,c)", 3), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(FieldReader, UnterminatedQuoteRunsToTheEnd) {
    EXPECT_EQ(allFields(R"("abc,d)", 2), (std::vector<std::string>{"abc,d", ""}));
}

TEST(FieldReader, FieldAtCountsFromTheStart) {
    EXPECT_EQ(fieldAt("1,\"two\",3", 0), "1");
    EXPECT_EQ(fieldAt("1,\"two\",3", 1), "two");
    EXPECT_EQ(fieldAt("1,\"two\",3", 2), "3");
    // An index beyond the last field gives "" rather than failing.
    EXPECT_EQ(fieldAt("1,\"two\",3", 5), "");
}

TEST(Quote, DoublesInnerQuotes) {
    EXPECT_EQ(quote(""), "\"\"");
    EXPECT_EQ(quote("say \"hi\", ok"), "\"say \"\"hi\"\", ok\"");
    std::size_t position = 0;
    EXPECT_EQ(readField(quote("a\"b,c"), position), "a\"b,c");
}
