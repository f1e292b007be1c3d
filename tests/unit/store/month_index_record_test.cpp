/*
 * Tests RecordFields, which splits one month index line into comma-separated fields, and the free
 * functions that read numbers and ids from such lines. The table test sets a line beside the text
 * and quoted flags expected for each field. Further tests check number parsing, reads past the
 * last field, which fields holdsId searches, and the raw-line check mayHoldId.
 */
#include "Store/month_index_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nalo::store::month_index {
namespace {

// Only positions listed in quotedFields have their quoted flag checked, so cases may leave it
// empty.
struct FieldCase {
    std::string line;
    std::vector<std::string> fields;  // from position 0
    std::vector<bool> quotedFields = {};
};

class RecordFieldsTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RecordFieldsTable, ReadsFieldsWithTheCommaRules) {
    const FieldCase& c = GetParam();
    RecordFields record(c.line);
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
        EXPECT_EQ(record.text(i), c.fields[i]) << "field " << i << " of " << c.line;
        if (i < c.quotedFields.size()) {
            EXPECT_EQ(record.quoted(i), c.quotedFields[i]) << "field " << i;
        }
    }
}

// Leading blanks, tabs and CR LF before a field are skipped, but trailing ones stay ("a b " keeps
// its space). Inside quotes a doubled quote gives one quote. An unclosed quote runs to the end of
// the line. Text after a closing quote up to the comma is dropped. Fields past the line, such as
// the fifth of "1,2,,x", read as "".
INSTANTIATE_TEST_SUITE_P(
    Table, RecordFieldsTable,
    ::testing::Values(FieldCase{"1,2,,x", {"1", "2", "", "x", ""}, {false, false, false, false, false}},
                      FieldCase{" \t1,\r\n 2", {"1", "2"}},
                      FieldCase{"\"a,b\",c", {"a,b", "c"}, {true, false}},
                      FieldCase{"\"say \"\"hi\"\"\",\"\",z", {"say \"hi\"", "", "z"}, {true, true, false}},
                      FieldCase{"\"open,never closed", {"open,never closed", ""}},
                      FieldCase{"\"q\"junk,next", {"q", "next"}},
                      FieldCase{"a b ,c", {"a b ", "c"}},
                      FieldCase{"", {"", ""}}));

// number() reads an optional sign and the leading digits, so "12abc" gives 12, an empty field
// gives 0, and a quoted "15" gives 15. leadingNumber clamps an overflow to INT64_MAX.
TEST(RecordFields, NumbersAndFieldsBeyondTheLine) {
    RecordFields record("42,-7,+3,12abc,,\"15\"");
    EXPECT_EQ(record.number(kLogNumber), 42);
    EXPECT_EQ(record.number(1), -7);
    EXPECT_EQ(record.number(2), 3);
    EXPECT_EQ(record.number(3), 12);
    EXPECT_EQ(record.number(4), 0);
    EXPECT_EQ(record.number(5), 15);
    EXPECT_EQ(record.text(kFieldCount - 1), "");
    EXPECT_EQ(record.text(kFieldCount + 5), "");
    EXPECT_EQ(leadingNumber("99999999999999999999999"), INT64_MAX);
}

// The id must equal a whole caller, target, answerer or transfer field, ignoring case and quotes.
// The subject field is not searched. Prefixes such as "al", and "support" without its slash, do
// not match.
TEST(RecordFields, HoldsAnIdInTheCallersTargetsAnswerersAndTransfersFields) {
    std::vector<std::string> fields(kFieldCount);
    fields[kCallerId] = "alice";
    fields[kTargetId] = "support/";
    fields[kAnswererId] = "bob";
    fields[kSubject] = "\"carol\"";
    fields[transferField(4, kTransferGroup)] = "sales/";
    fields[transferField(4, kTransferUserId)] = "\"Dave\"";
    std::string line;
    for (const std::string& field : fields) line += field + ",";
    RecordFields record(line);
    for (const char* id : {"alice", "ALICE", "support/", "bob", "sales/", "dave"}) EXPECT_TRUE(record.holdsId(id)) << id;
    for (const char* id : {"carol", "", "support", "al"}) EXPECT_FALSE(record.holdsId(id)) << id;
}

// mayHoldId scans the raw line, ignoring case and reading doubled quotes as one. It rejects an
// empty id and a line shorter than the id.
TEST(RecordFields, TheQuickTestNeverMissesAnIdTheFieldsHold) {
    EXPECT_TRUE(mayHoldId("1,,x,AbC/,", "abc/"));
    EXPECT_TRUE(mayHoldId("1,\"a\"\"b\",", "a\"b"));
    EXPECT_FALSE(mayHoldId("1,,x,abd/,", "abc/"));
    EXPECT_FALSE(mayHoldId("ab", "abc"));
    EXPECT_FALSE(mayHoldId("abc", ""));
}

} // namespace
} // namespace nalo::store::month_index
