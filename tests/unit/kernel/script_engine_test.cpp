// Expressions, values, functions and the lexical rules of agent scripts.
#include "script_test_engine.h"

#include "Platform/clock.h"

#include <cstdio>

using namespace nalo::kernel::agent;
using namespace nalo::kernel::agent::testing;

namespace {

// Each ScriptCase names a script, the input lines it reads, and the chat lines, stop code and
// error line expected of it.
class Expressions : public ::testing::TestWithParam<ScriptCase> {};
// Stop codes in these cases: 100 for a bad operator run or a misplaced or missing parenthesis or
// comma, 101 for a missing operand, an invalid word or a value standing alone, and 102 for a value
// of the wrong type. errorLine is the 1-based line of the statement.
TEST_P(Expressions, Run) { runCase(GetParam()); }

// Binary operators group from the right: 10 - 2 - 3 is 10 - (2 - 3) = 11, and 2 * 3 + 1 is 2 * (3
// + 1) = 8. Parentheses do not group and a leading minus is not a sign, so negatives come from 0 -
// n. Values are 32-bit: a sum wraps, a long literal saturates at 2147483647, and division
// truncates toward zero (-7 / 2 = -3). Dividing by 0, or dividing the smallest value by -1, leaves
// the left operand.
INSTANTIATE_TEST_SUITE_P(Grouping, Expressions, ::testing::Values(
    ScriptCase{.name = "MinusGroupsFromTheRight", .script = "x = 10 - 2 - 3\nSetChat(Str(x))", .chat = {"11"}},
    ScriptCase{.name = "TimesThenPlusGroupsFromTheRight", .script = "x = 2 * 3 + 1\nSetChat(Str(x))", .chat = {"8"}},
    ScriptCase{.name = "PlusThenTimes", .script = "x = 1 + 2 * 3\nSetChat(Str(x))", .chat = {"7"}},
    ScriptCase{.name = "ParenthesesDoNotGroup", .script = "x = (1 + 2)", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "NoUnaryMinus", .script = "SetChat(\"a\")\nx = -5", .chat = {"a"}, .stopCode = 101, .errorLine = 2},
    ScriptCase{.name = "EqualsMinusIsOneUnknownOperator", .script = "x=-5", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "NegativeFromSubtraction", .script = "x = 0 - 5\nSetChat(Str(x))", .chat = {"-5"}},
    ScriptCase{.name = "UnknownOperatorRuns", .script = "x = 1 <> 2", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "ParenthesisJoinsTheOperatorRunBeforeIt", .script = "x = 1 +(2)", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "AssignmentChainsToTheRight", .script = "x = y = 3\nSetChat(Str(x) + Str(y))", .chat = {"33"}},
    ScriptCase{.name = "TwoStatementsOnOneLine", .script = "x = 1 y = 2\nSetChat(Str(x + y))", .chat = {"3"}},
    ScriptCase{.name = "DivisionTruncatesTowardZero", .script = "x = 0 - 7\nx = x / 2\nSetChat(Str(x))", .chat = {"-3"}},
    ScriptCase{.name = "DivisionByZeroLeavesTheLeftValue", .script = "x = 5 / 0\nSetChat(Str(x))", .chat = {"5"}},
    ScriptCase{.name = "SmallestIntegerByMinusOneLeavesTheLeftValue",
               .script = "m = 0 - 2147483647\nm = m - 1\nd = 0 - 1\nq = m / d\nSetChat(Str(q))", .chat = {"-2147483648"}},
    ScriptCase{.name = "SumWrapsAroundAt32Bits", .script = "x = 2147483647 + 1\nSetChat(Str(x))", .chat = {"-2147483648"}},
    ScriptCase{.name = "LongLiteralSaturates", .script = "x = 99999999999\nSetChat(Str(x))", .chat = {"2147483647"}},
    ScriptCase{.name = "LiteralIsWrittenAsDecimal", .script = "x = 007\nSetChat(Str(x))", .chat = {"7"}},
    ScriptCase{.name = "RightOperandMissing", .script = "x = 1 +", .stopCode = 101, .errorLine = 1},
    ScriptCase{.name = "InvalidWordInsideExpression", .script = "x = a.b + 1", .stopCode = 101, .errorLine = 1},
    ScriptCase{.name = "EmptyWordBeforeParenthesis", .script = "SetChat(\"a\" + (\"b\"))", .stopCode = 100, .errorLine = 1}), caseName);

// && binds tighter than ||, and arithmetic on its right binds tighter still. Any non-empty string,
// even "0", is true, while the number 0 and the empty string are false. Both operands are always
// evaluated, so GetChat in the condition consumes "a" and the later SetChat gets "b".
INSTANTIATE_TEST_SUITE_P(Logical, Expressions, ::testing::Values(
    ScriptCase{.name = "AndBeforeOrFirstPairTrue",
               .script = "a = 1 b = 2 c = 0\nIf a == 1 && b == 2 || c == 3 Then\nSetChat(\"yes\")\nEndIf", .chat = {"yes"}},
    ScriptCase{.name = "AndBeforeOrLastTrue",
               .script = "a = 0 b = 0 c = 3\nIf a == 1 && b == 2 || c == 3 Then\nSetChat(\"yes\")\nEndIf", .chat = {"yes"}},
    ScriptCase{.name = "AndBeforeOrNoneTrue",
               .script = "a = 1 b = 0 c = 0\nIf a == 1 && b == 2 || c == 3 Then\nSetChat(\"yes\")\nEndIf\nSetChat(\"end\")",
               .chat = {"end"}},
    ScriptCase{.name = "ArithmeticOnTheRightTakesTheAnd",  // a == (b + (1 && c))
               .script = "a = 1 b = 1 c = 0\nIf a == b + 1 && c Then\nSetChat(\"taken\")\nEndIf", .chat = {"taken"}},
    ScriptCase{.name = "AssignedConditionCombines", .script = "x = 1 == 1 && 0\nSetChat(Str(x))", .chat = {"0"}},
    ScriptCase{.name = "StringZeroIsTrueInAnd", .script = "x = \"0\" && 1\nSetChat(Str(x))", .chat = {"1"}},
    ScriptCase{.name = "OrOfTwoFalse", .script = "x = 0 || \"\"\nSetChat(Str(x))", .chat = {"0"}},
    ScriptCase{.name = "BothSidesAreAlwaysEvaluated",
               .script = "If 0 && GetChat == \"a\" Then\nEndIf\nSetChat(GetChat)", .chat = {"b"}, .input = {"a", "b"}}), caseName);

// In + and - the left operand's type decides: a string keeps itself and ignores a number, and a
// number ignores a string. A variable counted up from unset concatenates and compares as text with
// another such value, compares by value with a number, and is false as a condition. A string never
// equals or orders against a number, and strings order by unsigned bytes, so "10" < "9".
INSTANTIATE_TEST_SUITE_P(Values, Expressions, ::testing::Values(
    ScriptCase{.name = "StringPlusNumberKeepsTheString", .script = "x = \"a\" + 1\nSetChat(x)", .chat = {"a"}},
    ScriptCase{.name = "StrPlusStringConcatenates", .script = "SetChat(Str(1) + \"a\")", .chat = {"1a"}},
    ScriptCase{.name = "NumberPlusStringKeepsTheNumber", .script = "x = 5 + \"a\"\nSetChat(Str(x))", .chat = {"5"}},
    ScriptCase{.name = "StringMinusStringIsUnchanged", .script = "x = \"a\" - \"b\"\nSetChat(x)", .chat = {"a"}},
    ScriptCase{.name = "LengthCountsBytes", .script = "SetChat(Str(Len(\"日本\")))", .chat = {"4"}},
    ScriptCase{.name = "IfAssignsAndTakesTheBranch", .script = "If x = 1 Then\nSetChat(Str(x))\nEndIf", .chat = {"1"}},
    ScriptCase{.name = "CountedUpUnsetStaysFalse",
               .script = "n = n + 1\nIf n Then\nSetChat(\"truthy\")\nEndIf\nIf n == 1 Then\nSetChat(\"one\")\nEndIf",
               .chat = {"one"}},
    ScriptCase{.name = "StringZeroIsTrue", .script = "If \"0\" Then\nSetChat(\"yes\")\nEndIf", .chat = {"yes"}},
    ScriptCase{.name = "NumberZeroIsFalse", .script = "If 0 Then\nSetChat(\"yes\")\nEndIf\nSetChat(\"no\")", .chat = {"no"}},
    ScriptCase{.name = "ValOfZeroIsFalse", .script = "If Val(\"0\") Then\nSetChat(\"yes\")\nEndIf\nSetChat(\"no\")",
               .chat = {"no"}},
    ScriptCase{.name = "EmptyStringIsFalse", .script = "If \"\" Then\nSetChat(\"yes\")\nEndIf\nSetChat(\"no\")", .chat = {"no"}},
    ScriptCase{.name = "TwoUnsetCountersConcatenate", .script = "a = a + 1\nb = b + 2\nc = a + b\nSetChat(c)", .chat = {"12"}},
    ScriptCase{.name = "TwoUnsetCountersCompareAsStrings",
               .script = "a = a + 10\nb = b + 9\nIf a < b Then\nSetChat(\"by text\")\nEndIf", .chat = {"by text"}},
    ScriptCase{.name = "UnsetComparesWithNumberByValue",
               .script = "a = a + 10\nIf a > 9 Then\nSetChat(\"by value\")\nEndIf", .chat = {"by value"}},
    ScriptCase{.name = "NeverAssignedEqualsEmptyString", .script = "If x == \"\" Then\nSetChat(\"empty\")\nEndIf",
               .chat = {"empty"}},
    ScriptCase{.name = "StringAndNumberAreNeverEqual",
               .script = "If \"1\" == 1 Then\nSetChat(\"eq\")\nEndIf\nIf \"1\" != 1 Then\nSetChat(\"ne\")\nEndIf", .chat = {"ne"}},
    ScriptCase{.name = "StringAndNumberDoNotOrder", .script = "x = \"1\" < 2\ny = \"1\" >= 0\nSetChat(Str(x) + Str(y))",
               .chat = {"00"}},
    ScriptCase{.name = "StringsOrderAsUnsignedBytes",
               .script = "If \"日\" > \"z\" Then\nSetChat(\"high bytes last\")\nEndIf\nIf \"10\" < \"9\" Then\nSetChat(\"text\")\nEndIf",
               .chat = {"high bytes last", "text"}},
    ScriptCase{.name = "NumbersOrderByValue", .script = "If 10 < 9 Then\nSetChat(\"wrong\")\nEndIf\nIf 9 <= 9 Then\nSetChat(\"le\")\nEndIf",
               .chat = {"le"}},
    ScriptCase{.name = "VariablesIgnoreCase", .script = "Count = 2\nSetChat(Str(COUNT))", .chat = {"2"}},
    ScriptCase{.name = "DoubledQuoteInLiteral", .script = "SetChat(\"say \"\"hi\"\"\")", .chat = {"say \"hi\""}},
    ScriptCase{.name = "DelimitersInsideLiteral", .script = "SetChat(\"a, b = (c) && d\")", .chat = {"a, b = (c) && d"}},
    ScriptCase{.name = "EmptyLiteral", .script = "SetChat(\"\" + \"x\")", .chat = {"x"}},
    ScriptCase{.name = "UnclosedLiteralIsInvalid", .script = "SetChat(\"abc)", .stopCode = 101, .errorLine = 1},
    ScriptCase{.name = "LiteralStandingAlone", .script = "\"text\"", .stopCode = 101, .errorLine = 1},
    ScriptCase{.name = "NumberStandingAlone", .script = "5", .stopCode = 101, .errorLine = 1},
    ScriptCase{.name = "IdentifierStandingAlone", .script = "x = 1\n\nx", .stopCode = 101, .errorLine = 3},
    ScriptCase{.name = "ComparisonAsStatementIsAllowed", .script = "x == 1\nSetChat(\"ok\")", .chat = {"ok"}},
    ScriptCase{.name = "StrayWordsAtStatementLevelArePassedOver",
               .script = "a.b\n日本語\nx = 1 c.d\nSetChat(\"after\")", .chat = {"after"}},
    ScriptCase{.name = "RestOfLineAfterAnOperatorCharacterIsSkipped",
               .script = "SetChat(\"a\")) SetChat(\"skipped\")\nSetChat(\"b\")", .chat = {"a", "b"}},
    ScriptCase{.name = "DoubleByteCharacterHidesItsSecondByte",  // ポ is 0x83 0x7C: its second byte is '|'
               .script = "SetChat($ポ + \"a\")", .chat = {"a"}}), caseName);

// Left and Right take at most the whole text and nothing for a negative count. Mid counts from 0,
// moves a negative start to 0, and gives nothing past the end or for a negative length. Chr keeps
// the low byte, so 323 gives C (67), while 256, like 0, gives an empty text; LenAscChr thus reads
// 0, 65, 0, B, C, 0, 0. Val skips blanks, takes a sign and the leading digits. Rand(n) gives 0 to
// n inclusive, and 0 for n at or below 0.
INSTANTIATE_TEST_SUITE_P(Functions, Expressions, ::testing::Values(
    ScriptCase{.name = "LeftBounds", .script = "SetChat(Left(\"abc\", 5) + \",\" + Left(\"abc\", 2) + \",\" + Left(\"abc\", 0 - 1))",
               .chat = {"abc,ab,"}},
    ScriptCase{.name = "RightBounds", .script = "SetChat(Right(\"abc\", 5) + \",\" + Right(\"abc\", 2) + \",\" + Right(\"abc\", 0 - 1))",
               .chat = {"abc,bc,"}},
    ScriptCase{.name = "MidBounds",
               .script = "SetChat(Mid(\"abcdef\", 1, 2) + \",\" + Mid(\"abc\", 0 - 1, 2) + \",\" + Mid(\"abc\", 5, 1) + \",\" + "
                         "Mid(\"abc\", 1, 0 - 1) + \",\" + Mid(\"abc\", 1, 9))",
               .chat = {"bc,ab,,,bc"}},
    ScriptCase{.name = "LenAscChr",
               .script = "SetChat(Str(Len(\"\")) + Str(Asc(\"A\")) + Str(Asc(\"\")) + Chr(66) + Chr(323) + Str(Len(Chr(0))) + "
                         "Str(Len(Chr(256))))",
               .chat = {"0650BC00"}},
    ScriptCase{.name = "AscOfADoubleByteCharacterIsItsFirstByte", .script = "SetChat(Str(Asc(\"日\")))", .chat = {"147"}},
    ScriptCase{.name = "ValReadsLeadingDigits",
               .script = "SetChat(Str(Val(\" -12abc\")) + \",\" + Str(Val(\"x\")) + \",\" + Str(Val(\"+7\")))", .chat = {"-12,0,7"}},
    ScriptCase{.name = "ValGivesANumber", .script = "x = Val(\"2\") + 3\nSetChat(Str(x))", .chat = {"5"}},
    ScriptCase{.name = "StrGivesAString", .script = "x = Str(2) + 3\nSetChat(x)", .chat = {"2"}},
    ScriptCase{.name = "RandOfZeroAndBelow", .script = "SetChat(Str(Rand(0)) + Str(Rand(0 - 5)) + Str(Rand(0 - 1)))",
               .chat = {"000"}},
    ScriptCase{.name = "RandOfOneGivesZeroAndOne",
               .script = "i = 0\nWhile i < 300\nr = Rand(1)\nIf r == 0 Then\nz = 1\nEndIf\nIf r == 1 Then\no = 1\nEndIf\n"
                         "If r > 1 Then\nSetChat(\"out of range\")\nEndIf\ni = i + 1\nWend\nSetChat(Str(z) + Str(o))",
               .chat = {"11"}},
    ScriptCase{.name = "RandOfTheLargestNumber", .script = "x = Rand(2147483647)\nIf x >= 0 Then\nSetChat(\"ok\")\nEndIf",
               .chat = {"ok"}},
    ScriptCase{.name = "KeywordsIgnoreCaseInFunctions", .script = "SETCHAT(str(LEN(\"ab\")) + mid(\"x\", 0, 1))", .chat = {"2x"}},
    ScriptCase{.name = "FunctionAsStatement", .script = "Len(\"abc\")\nSetChat(\"ok\")", .chat = {"ok"}},
    ScriptCase{.name = "UnsetPassesAsStringAndNumber", .script = "SetChat(u + Chr(u) + Left(u, u))", .chat = {""}},
    ScriptCase{.name = "StringWhereNumberExpected", .script = "x = Left(\"a\", \"1\")", .stopCode = 102, .errorLine = 1},
    ScriptCase{.name = "NumberWhereStringExpected", .script = "x = Len(5)", .stopCode = 102, .errorLine = 1},
    ScriptCase{.name = "ComparisonIsANumber", .script = "SetChat(1 == 1)", .stopCode = 102, .errorLine = 1},
    ScriptCase{.name = "MissingOpeningParenthesis", .script = "x = Len \"a\"", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "MissingComma", .script = "x = Left(\"a\" 1)", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "MissingClosingParenthesisReportsTheStatementLine",
               .script = "x = 1\nx = Len(\"a\"\nSetChat(\"b\")", .stopCode = 100, .errorLine = 2},
    ScriptCase{.name = "FailedArgumentStopsTheStatement", .script = "SetChat(Left(1, 1))\nSetChat(\"b\")", .stopCode = 102,
               .errorLine = 1}), caseName);

// GetChat takes the next input line, or an empty text when none is left. $ names read texts and #
// names read numbers, and an unknown name gives an empty text or 0.
INSTANTIATE_TEST_SUITE_P(Hooks, Expressions, ::testing::Values(
    ScriptCase{.name = "GetChatReadsTheNextMessage", .script = "m = GetChat\nSetChat(\"got \" + m)", .chat = {"got hi"},
               .input = {"hi"}},
    ScriptCase{.name = "GetChatWithoutMessagesIsEmpty", .script = "m = GetChat\nSetChat(Str(Len(m)))", .chat = {"0"}},
    ScriptCase{.name = "GetChatIsAString", .script = "SetChat(GetChat + \"!\")", .chat = {"yo!"}, .input = {"yo"}},
    ScriptCase{.name = "HostStringVariable", .script = "SetChat(\"hi \" + $buddy.name)", .chat = {"hi Alice"}},
    ScriptCase{.name = "UnknownStringVariableIsEmpty", .script = "SetChat(\"[\" + $NO.SUCH + \"]\")", .chat = {"[]"}},
    ScriptCase{.name = "UnknownNumberVariableIsZero", .script = "SetChat(Str(#NO.SUCH))", .chat = {"0"}},
    ScriptCase{.name = "NumberVariableIsANumber", .script = "x = #NO.SUCH + 2\nSetChat(Str(x))", .chat = {"2"}}), caseName);

// A script that doubles a text in a loop would take all the server's memory: a text
// stops growing at 64 KiB, and the script goes on.
TEST(ScriptTexts, ConcatenationStopsGrowingAtTheTextLimit) {
    RecordingEngine engine;
    engine.LoadText("s = \"ab\"\ntop:\ns = s + s\nn = n + 1\nIf n < 20 Then\nGoto top\nEndIf\n"
                    "SetChat(Str(Len(s)) + Right(s, 2))");
    // Doubling "ab" twenty times would reach 2,097,152 bytes. The text reaches exactly 65536 after
    // 15 doublings, later doublings add nothing, and the loop still runs to its end.
    ASSERT_TRUE(engine.runToEnd());
    EXPECT_EQ(engine.chat, std::vector<std::string>{"65536ab"});
    EXPECT_EQ(engine.stopCode(), 0);
}

TEST(ScriptTexts, TheLimitNeverCutsADoubleByteCharacter) {
    const std::string kanji = sjisOf("日本");  // two double-byte characters
    struct Case {
        std::size_t leftBytes;
        std::string right;
        std::size_t bytes;  // of the sum
    };
    // With the limit at 65536, only whole characters of the right operand are added. 65535 + "xy"
    // takes x; 65535 + the 4-byte pair adds nothing, since its first character needs 2 bytes.
    // 65534 takes one character, 65533 also takes only one (65535), and 65533 + "x" and the pair
    // takes x and one character.
    const Case cases[] = {
        {65536, "x", 65536},
        {65535, "xy", 65536},
        {65535, kanji, 65535},
        {65534, kanji, 65536},
        {65533, kanji, 65535},
        {65533, "x" + kanji, 65536},
        {65534, "\x93", 65535},  // a lone lead byte at the end of the text counts as one byte
        {70000, "x", 70000},      // longer already (a long literal): nothing is added
    };
    for (const Case& c : cases) {
        // applyArithmetic changes left in place.
        ScriptValue left = ScriptValue::string(std::string(c.leftBytes, 'a'));
        applyArithmetic(left, ArithmeticOperator::Add, ScriptValue::string(c.right));
        EXPECT_EQ(left.text.size(), c.bytes) << c.leftBytes << " + " << c.right.size();
        // Whatever was added must be a prefix of the right operand, so the left text is only ever
        // extended, never altered.
        EXPECT_EQ(left.text.substr(std::min(left.text.size(), c.leftBytes)),
                  c.right.substr(0, left.text.size() - std::min(left.text.size(), c.leftBytes)));
    }
}

TEST(ScriptHooks, TransferWaitAndLeaveMessageReachTheHost) {
    RecordingEngine engine;
    engine.transferResult = 5;
    engine.waitResult = 0;
    engine.leaveMessageResult = 1;
    // The engine answers the three hooks with 5, 0 and 1, giving the chat "501". Each host call is
    // recorded as its name followed by its arguments joined by '|'.
    engine.LoadText("t = Transfer(\"staff/\", \"needs help\")\nw = WaitForTransferResult\n"
                    "m = LeaveMessage(\"bob\", 3, \"call back\")\nSetChat(Str(t) + Str(w) + Str(m))");
    ASSERT_TRUE(engine.runToEnd());
    EXPECT_EQ(engine.hostCalls, (std::vector<std::string>{"Transfer staff/|needs help", "WaitForTransferResult",
                                                           "LeaveMessage bob|3|call back"}));
    EXPECT_EQ(engine.chat, std::vector<std::string>{"501"});
    EXPECT_EQ(engine.stopCode(), 0);
}

TEST(ScriptHooks, LeaveMessageTagMustBeANumber) {
    RecordingEngine engine;
    engine.LoadText("LeaveMessage(\"bob\", \"3\", \"x\")");
    ASSERT_TRUE(engine.runToEnd());
    // The quoted tag stops the script with 102 before the hook is reached, so no host call is
    // recorded.
    EXPECT_EQ(engine.stopCode(), 102);
    EXPECT_TRUE(engine.hostCalls.empty());
}

class BaseVariables : public ::testing::Test {
protected:
    // Every BaseVariables script reads the manual clock, which is removed again after each case.
    void SetUp() override { nalo::platform::clock::install(&clock); }
    void TearDown() override { nalo::platform::clock::install(nullptr); }
    // Runs the script to its end, requires stop code 0, and returns the chat lines.
    std::vector<std::string> chatOf(std::string_view script) {
        RecordingEngine engine;
        engine.LoadText(script);
        EXPECT_TRUE(engine.runToEnd());
        EXPECT_EQ(engine.stopCode(), 0);
        return engine.chat;
    }
    nalo::platform::ManualClock clock{0, 1700000000};  // 2023-11-14 or -15 depending on the zone
    // Derived from the same instant as the clock through localTime, so the expectations follow
    // whatever zone the test runs in.
    std::tm local = nalo::platform::clock::localTime(1700000000);
};

TEST_F(BaseVariables, DateTimeAndWeekdayTexts) {
    const auto chat = chatOf("SetChat($NOW.DATE)\nSetChat($now.time)\nSetChat($Now.Week)");
    char date[64], time[64];
    // Dates are zero-padded with 年, 月 and 日, and times with 時 and 分; sjisOf converts the expected
    // texts for comparison with the chat.
    std::snprintf(date, sizeof date, "%04d年%02d月%02d日", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    std::snprintf(time, sizeof time, "%02d時%02d分", local.tm_hour, local.tm_min);
    // Indexed by tm_wday, so Sunday is 0 here.
    const char* weekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
    EXPECT_EQ(chat, (std::vector<std::string>{sjisOf(date), sjisOf(time), sjisOf(weekdays[local.tm_wday])}));
}

TEST_F(BaseVariables, NumbersOfTheCurrentTime) {
    const auto chat = chatOf("SetChat(Str(#NOW.YEAR) + \" \" + Str(#NOW.MONTH) + \" \" + Str(#NOW.DAY) + \" \" + "
                             "Str(#NOW.HOUR) + \" \" + Str(#NOW.MINUTE) + \" \" + Str(#NOW.SECOND) + \" \" + Str(#now.week))");
    char expected[64];
    // #NOW.WEEK is tm_wday + 1, so Sunday counts as 1; the #NOW names match in any case.
    std::snprintf(expected, sizeof expected, "%d %d %d %d %d %d %d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, local.tm_wday + 1);
    EXPECT_EQ(chat, std::vector<std::string>{expected});
}

} // namespace
