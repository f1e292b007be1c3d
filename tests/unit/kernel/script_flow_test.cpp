// Statements, blocks, jumps, runtime errors and loading of agent scripts.
#include "script_test_engine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace nalo::kernel::agent;
using namespace nalo::kernel::agent::testing;

namespace {

// Runs table-driven agent scripts through runCase. Each ScriptCase gives the source, the SetChat
// texts expected in order, the stop code and the 1-based error line. Four instantiations of the
// Flow fixture (If, Loops, Jumps, Statements) are named per case by caseName, so a failure shows
// which script broke. The direct tests drive RecordingEngine by hand and cover Sleep scaling, the
// error-message table, stepping one statement at a time, variable kinds, and loading files with
// mixed line breaks. Every case and test builds its own engine, so nothing carries over between
// them.
class Flow : public ::testing::TestWithParam<ScriptCase> {};
// Every parameterised case runs through this one body; all expectations live in the ScriptCase
// values.
TEST_P(Flow, Run) { runCase(GetParam()); }

// 64 nested Gosubs, or one more with limit 65.
std::string nestedGosubs(int limit) {
    return "n = 0\nGosub down\nSetChat(\"back \" + Str(n))\nQuit\ndown:\nn = n + 1\nIf n < " + std::to_string(limit) +
           " Then\nGosub down\nEndIf\nReturn";
}

// Once one ElseIf branch runs, a later ElseIf with the same true condition is skipped. A skipped
// If block accepts the two-word "End If" as its close, but the jump out of a taken branch at Else
// only finds a one-word EndIf. With no EndIf later, that jump stops with 104 at the Else line (3);
// with one later, it skips everything up to it. A bare End does not stop the script, and a failing
// condition reports 102 on the If line.
INSTANTIATE_TEST_SUITE_P(If, Flow, ::testing::Values(
    ScriptCase{.name = "ElseIfChainTakesTheFirstTrueBranch",
               .script = "x = 2\nIf x == 1 Then\nSetChat(\"one\")\nElseIf x == 2 Then\nSetChat(\"two\")\n"
                         "ElseIf x == 2 Then\nSetChat(\"again\")\nElse\nSetChat(\"other\")\nEndIf\nSetChat(\"end\")",
               .chat = {"two", "end"}},
    ScriptCase{.name = "ElseTakenWhenNothingMatches",
               .script = "x = 3\nIf x == 1 Then\nSetChat(\"one\")\nElseIf x == 2 Then\nSetChat(\"two\")\nElse\nSetChat(\"other\")\n"
                         "EndIf\nSetChat(\"end\")",
               .chat = {"other", "end"}},
    ScriptCase{.name = "AnyLetterCase",
               .script = "x = 2\nif x == 1 then\nSetChat(\"one\")\nelseif x == 2 THEN\nSetChat(\"two\")\nELSE\nSetChat(\"other\")\n"
                         "endif\nSetChat(\"end\")",
               .chat = {"two", "end"}},
    ScriptCase{.name = "TrueBranchOnTheIfLine", .script = "If 1 Then SetChat(\"yes\")\nSetChat(\"next\")", .chat = {"yes", "next"}},
    ScriptCase{.name = "NestedBlocksAreSkippedWhole",
               .script = "If 0 Then\nIf 1 Then\nSetChat(\"inner\")\nElse\nSetChat(\"inner else\")\nEndIf\nElse\nSetChat(\"outer else\")\n"
                         "EndIf",
               .chat = {"outer else"}},
    ScriptCase{.name = "FalseIfClosedByEndSpaceIf", .script = "If 0 Then\nSetChat(\"a\")\nEnd If\nSetChat(\"c\")", .chat = {"c"}},
    ScriptCase{.name = "ElseClosedByEndSpaceIfIsNotFound",
               .script = "If 1 Then\nSetChat(\"a\")\nElse\nSetChat(\"b\")\nEnd If\nSetChat(\"c\")", .chat = {"a"},
               .stopCode = 104, .errorLine = 3},
    ScriptCase{.name = "ElseClosedByEndSpaceIfFindsALaterEndIf",
               .script = "If 1 Then\nSetChat(\"a\")\nElse\nSetChat(\"b\")\nEnd If\nSetChat(\"skipped\")\nEndIf\nSetChat(\"c\")",
               .chat = {"a", "c"}},
    ScriptCase{.name = "EndDoesNotEndTheScript", .script = "End\nSetChat(\"after\")", .chat = {"after"}},
    ScriptCase{.name = "ThenMissing", .script = "x = 1\nIf x == 1\nSetChat(\"a\")\nEndIf", .stopCode = 103, .errorLine = 2},
    ScriptCase{.name = "ThenMisspelt", .script = "If 1 Than\nEndIf", .stopCode = 103, .errorLine = 1},
    ScriptCase{.name = "FalseIfWithoutEndIf", .script = "If 0 Then\nSetChat(\"a\")", .stopCode = 104, .errorLine = 1},
    ScriptCase{.name = "TakenBranchWithoutEndIf", .script = "If 1 Then\nSetChat(\"a\")\nElse\nSetChat(\"b\")", .chat = {"a"},
               .stopCode = 104, .errorLine = 3},
    ScriptCase{.name = "ErrorInTheConditionStopsTheIf", .script = "If x = Len(1) Then\nEndIf", .stopCode = 102, .errorLine = 1}), caseName);

// A Wend or Loop with no opener gives 108 or 110. A false While or Do with no closer gives 109 or
// 111 on the opening line. Exit Do, Exit For and Exit While with no closer give 114, 115 and 116,
// and Exit followed by any other word gives 100. For and Next do nothing themselves, so the rest
// of their line runs: "For i = 1 To 3" runs the assignment and then fails at To with 101. The
// statement after Wend on its line runs neither on the jump back nor on leaving the loop.
INSTANTIATE_TEST_SUITE_P(Loops, Flow, ::testing::Values(
    ScriptCase{.name = "WhileCounts", .script = "i = 0\nWhile i < 3\nSetChat(Str(i))\ni = i + 1\nWend\nSetChat(\"done\")",
               .chat = {"0", "1", "2", "done"}},
    ScriptCase{.name = "FalseWhileSkipsAnEmptyBody", .script = "While 0\nWend\nSetChat(\"after\")", .chat = {"after"}},
    ScriptCase{.name = "NestedWhiles",
               .script = "a = 0\nWhile a < 2\nb = 0\nWhile b < 2\nSetChat(Str(a) + Str(b))\nb = b + 1\nWend\na = a + 1\nWend",
               .chat = {"00", "01", "10", "11"}},
    ScriptCase{.name = "FalseOuterWhileSkipsTheInnerOne",
               .script = "While 0\nWhile 1\nWend\nSetChat(\"inside\")\nWend\nSetChat(\"after\")", .chat = {"after"}},
    ScriptCase{.name = "WendWithoutWhile", .script = "SetChat(\"a\")\nWend", .chat = {"a"}, .stopCode = 108, .errorLine = 2},
    ScriptCase{.name = "FalseWhileWithoutWend", .script = "While 0\nSetChat(\"a\")", .stopCode = 109, .errorLine = 1},
    ScriptCase{.name = "DoWithCondition", .script = "i = 0\nDo i < 2\nSetChat(Str(i))\ni = i + 1\nLoop\nSetChat(\"done\")",
               .chat = {"0", "1", "done"}},
    ScriptCase{.name = "DoForeverLeftByExitDo",
               .script = "i = 0\ndo\ni = i + 1\nIf i == 3 Then\nexit DO\nEndIf\nloop\nSetChat(Str(i))", .chat = {"3"}},
    ScriptCase{.name = "LoopWithoutDo", .script = "Loop", .stopCode = 110, .errorLine = 1},
    ScriptCase{.name = "FalseDoWithoutLoop", .script = "Do 0\nSetChat(\"a\")", .stopCode = 111, .errorLine = 1},
    ScriptCase{.name = "RestOfAWendLineIsNotRun",
               .script = "i = 0\nWhile i < 1\ni = i + 1\nWend SetChat(\"never\")\nSetChat(\"done\")", .chat = {"done"}},
    ScriptCase{.name = "ExitWhileSkipsPastTheNestedBlock",
               .script = "While 1\nExit While\nWhile 1\nWend\nSetChat(\"inside\")\nWend\nSetChat(\"out\")", .chat = {"out"}},
    ScriptCase{.name = "ExitForSkipsPastNext",
               .script = "For\nExit For\nSetChat(\"inside\")\nNext\nSetChat(\"out\")", .chat = {"out"}},
    ScriptCase{.name = "ExitDoWithoutLoop", .script = "Exit Do", .stopCode = 114, .errorLine = 1},
    ScriptCase{.name = "ExitForWithoutNext", .script = "Exit For", .stopCode = 115, .errorLine = 1},
    ScriptCase{.name = "ExitWhileWithoutWend", .script = "Exit While", .stopCode = 116, .errorLine = 1},
    ScriptCase{.name = "ExitSomethingElse", .script = "Do\nExit Sub\nLoop", .stopCode = 100, .errorLine = 2},
    ScriptCase{.name = "ForRunsItsAssignmentThenStopsAtTo", .script = "For i = 1 To 3\nSetChat(\"a\")\nNext", .stopCode = 101,
               .errorLine = 1},
    ScriptCase{.name = "ForAndNextDoNothing", .script = "For SetChat(\"a\")\nNext SetChat(\"b\")", .chat = {"a", "b"}}), caseName);

// A label is the first word of a line ending in a colon, matched ignoring case; the first match
// wins. A label starting with a digit is never found, so Goto 1st gives 105, yet that line is
// passed over harmlessly when reached. "##n" jumps to line n counted from 1, and an index past the
// end (even 99999999999) ends the script with code 0. Both Goto and Gosub drop the rest of their
// own line, and Return resumes on the next line.
INSTANTIATE_TEST_SUITE_P(Jumps, Flow, ::testing::Values(
    ScriptCase{.name = "GotoSkipsForward", .script = "Goto over\nSetChat(\"no\")\nover:\nSetChat(\"yes\")", .chat = {"yes"}},
    ScriptCase{.name = "GotoLoopsBack",
               .script = "i = 0\ntop:\ni = i + 1\nIf i < 3 Then\nGoto top\nEndIf\nSetChat(Str(i))", .chat = {"3"}},
    ScriptCase{.name = "LabelsIgnoreCase", .script = "Goto START\nSetChat(\"no\")\nstart:\nSetChat(\"yes\")", .chat = {"yes"}},
    ScriptCase{.name = "StatementAfterALabel", .script = "Goto here\nhere: SetChat(\"a\") SetChat(\"b\")", .chat = {"a", "b"}},
    ScriptCase{.name = "DoubleByteLabel", .script = "Goto 開始\nSetChat(\"no\")\n開始:\nSetChat(\"はい\")", .chat = {"はい"}},
    ScriptCase{.name = "FirstMatchingLabelWins", .script = "Goto a\na:\nSetChat(\"first\")\nQuit\na:\nSetChat(\"second\")",
               .chat = {"first"}, .stopCode = 1},
    ScriptCase{.name = "DigitLabelIsNoLabel", .script = "Goto 1st\n1st:\nSetChat(\"no\")", .stopCode = 105, .errorLine = 1},
    ScriptCase{.name = "DigitLabelLineIsPassedOver", .script = "1st:\nSetChat(\"yes\")", .chat = {"yes"}},
    ScriptCase{.name = "LabelOnlyCountsAsFirstWord", .script = "Goto b\nx = 1 b:", .stopCode = 105, .errorLine = 1},
    ScriptCase{.name = "RestOfTheGotoLineIsNotRun", .script = "Goto b SetChat(\"no\")\nb:", .chat = {}},
    ScriptCase{.name = "EmptyGotoTarget", .script = "Goto", .stopCode = 100, .errorLine = 1},
    ScriptCase{.name = "MissingLabel", .script = "SetChat(\"a\")\nGosub nowhere", .chat = {"a"}, .stopCode = 105, .errorLine = 2},
    ScriptCase{.name = "GotoLineIndex", .script = "Goto ##3\nSetChat(\"no\")\nSetChat(\"no\")\nSetChat(\"third\")", .chat = {"third"}},
    ScriptCase{.name = "GotoLineIndexPastTheEndEndsTheScript", .script = "Goto ##99\nSetChat(\"no\")"},
    ScriptCase{.name = "HugeLineIndexEndsTheScript", .script = "Gosub ##99999999999\nSetChat(\"no\")"},
    ScriptCase{.name = "GosubLineIndexAndReturn", .script = "Gosub ##3\nSetChat(\"back\")\nQuit\nSetChat(\"sub\")\nReturn",
               .chat = {"sub", "back"}, .stopCode = 1},
    ScriptCase{.name = "GosubReturnsToTheLineAfterIt",
               .script = "Gosub s SetChat(\"not run\")\nSetChat(\"next\")\nQuit\ns:\nSetChat(\"in\")\nReturn",
               .chat = {"in", "next"}, .stopCode = 1},
    ScriptCase{.name = "ReturnWithoutGosub", .script = "Return", .stopCode = 107, .errorLine = 1},
    ScriptCase{.name = "SixtyFourNestedGosubs", .script = nestedGosubs(64), .chat = {"back 64"}, .stopCode = 1},
    ScriptCase{.name = "SixtyFifthGosubOverflows", .script = nestedGosubs(65), .stopCode = 106, .errorLine = 8}), caseName);

INSTANTIATE_TEST_SUITE_P(Statements, Flow, ::testing::Values(
    ScriptCase{.name = "QuitEndsWithoutAnError", .script = "SetChat(\"a\")\nQuit\nSetChat(\"b\")", .chat = {"a"}, .stopCode = 1},
    ScriptCase{.name = "QuitAfterAStatementOnItsLine", .script = "SetChat(\"a\") Quit SetChat(\"b\")", .chat = {"a"}, .stopCode = 1},
    ScriptCase{.name = "Comments",
               .script = "' a comment = (\nRem another\nrem\nx = 1 ' trailing\nREM x = 2\nRemark = 3\nSetChat(Str(x + Remark))",
               .chat = {"4"}},
    ScriptCase{.name = "QuoteInsideAWordIsNoComment", .script = "x = don't", .stopCode = 101, .errorLine = 1},
    ScriptCase{.name = "SetChatNeedsAString", .script = "SetChat(5)", .stopCode = 102, .errorLine = 1},
    ScriptCase{.name = "OnlyTheFirstErrorCounts", .script = "x = Len(1) + Left(2, 2)", .stopCode = 102, .errorLine = 1},
    ScriptCase{.name = "RunsOffItsEnd", .script = "SetChat(\"a\")\n\n", .chat = {"a"}},
    ScriptCase{.name = "LeadingBlanksAndEmptyLinesKeepLineNumbers", .script = "\n\t  SetChat(\"a\")\n\n   \n  y", .chat = {"a"},
               .stopCode = 101, .errorLine = 5}), caseName);

// Each Sleep unit is 100 ms; zero and negative arguments never reach sleepMilliseconds, so
// arguments 3, 0, -2 and 1 leave only 300 and 100.
TEST(ScriptSleep, WaitsHundredsOfMilliseconds) {
    RecordingEngine engine;
    engine.LoadText("Sleep(3)\nSleep(0)\nSleep(0 - 2)\nSleep(1)");
    ASSERT_TRUE(engine.runToEnd());
    EXPECT_EQ(engine.sleeps, (std::vector<std::int64_t>{300, 100}));
}

// Codes 100 to 118 have messages; 1 and 119, outside that range, give empty text.
TEST(ScriptErrors, MessagesByCode) {
    EXPECT_EQ(scriptErrorText(100), "Syntax error");
    EXPECT_EQ(scriptErrorText(101), "Invalid command");
    EXPECT_EQ(scriptErrorText(103), "\"THEN\" is not found of the \"IF\"");
    EXPECT_EQ(scriptErrorText(106), "Stack over flow of the \"GOSUB\"");
    EXPECT_EQ(scriptErrorText(112), "\"FOR\" was not found");
    EXPECT_EQ(scriptErrorText(113), "\"NEXT\" was not found");
    EXPECT_EQ(scriptErrorText(114), "\"DO\" was not found");
    EXPECT_EQ(scriptErrorText(118), "DLL is not loaded");
    EXPECT_EQ(scriptErrorText(1), "");
    EXPECT_EQ(scriptErrorText(119), "");
}

TEST(ScriptStepping, StaysStoppedAfterAnError) {
    RecordingEngine engine;
    engine.LoadText("x\nSetChat(\"a\")");
    EXPECT_FALSE(engine.Step());
    EXPECT_FALSE(engine.Step());
    EXPECT_EQ(engine.stopCode(), 101);
    EXPECT_EQ(engine.runtimeErrorCalls, 1);
    EXPECT_TRUE(engine.chat.empty());
}

TEST(ScriptStepping, OneStatementPerStep) {
    RecordingEngine engine;
    engine.LoadText("SetChat(\"a\") SetChat(\"b\")\nSetChat(\"c\")");
    EXPECT_TRUE(engine.Step());
    EXPECT_EQ(engine.chat.size(), 1u);
    EXPECT_TRUE(engine.Step());
    EXPECT_EQ(engine.chat.size(), 2u);
    EXPECT_EQ(engine.lineIndex(), 1);
    EXPECT_TRUE(engine.Step());
    EXPECT_EQ(engine.chat.size(), 3u);
    EXPECT_FALSE(engine.Step());
    EXPECT_EQ(engine.stopCode(), 0);
}

// Variable lookup ignores case. "n = n + 1" on an unset n stores text "1" but keeps kind kUnset. A
// string literal gives kString, a numeric literal kNumber, and copying an unset v gives kUnset.
// Reading v alone creates no entry for it.
TEST(ScriptStepping, VariablesKeepTheirKind) {
    RecordingEngine engine;
    engine.LoadText("n = n + 1\ns = \"0\"\nk = 0\nu = v");
    ASSERT_TRUE(engine.runToEnd());
    ASSERT_NE(engine.variable("N"), nullptr);
    EXPECT_EQ(engine.variable("n")->text, "1");
    EXPECT_EQ(engine.variable("n")->kind, kUnset);
    EXPECT_EQ(engine.variable("s")->kind, kString);
    EXPECT_EQ(engine.variable("k")->kind, kNumber);
    EXPECT_EQ(engine.variable("u")->kind, kUnset);
    EXPECT_EQ(engine.variable("v"), nullptr);
}

// Each test writes its script to a file in the gtest temp directory and removes it in TearDown.
// The process id in the name keeps concurrent runs apart, and binary mode writes CR and LF bytes
// as given.
class ScriptLoading : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(path); }
    void write(std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string path = ::testing::TempDir() + "script_loading_" + std::to_string(::getpid()) + ".txt";
};

// CRLF, a lone CR and a lone LF each end exactly one line. So "\n\r\n" yields one empty line, and
// the trailing CRLF adds none, giving five lines. The x at index 4 fails with 101, and errorLine
// reports the 0-based 4.
TEST_F(ScriptLoading, EveryLineBreakCountsOnce) {
    write("SetChat(\"a\")\r\nSetChat(\"b\")\rSetChat(\"c\")\n\r\nx\r\n");
    RecordingEngine engine;
    ASSERT_TRUE(engine.Load(path));
    EXPECT_EQ(engine.lines(), (std::vector<std::string>{"SetChat(\"a\")", "SetChat(\"b\")", "SetChat(\"c\")", "", "x"}));
    ASSERT_TRUE(engine.runToEnd());
    EXPECT_EQ(engine.chat, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(engine.stopCode(), 101);
    EXPECT_EQ(engine.errorLine(), 4);
}

// An empty file still loads, and the first Step ends the script with code 0.
TEST_F(ScriptLoading, EmptyFileEndsAtOnce) {
    write("");
    RecordingEngine engine;
    ASSERT_TRUE(engine.Load(path));
    EXPECT_FALSE(engine.Step());
    EXPECT_EQ(engine.stopCode(), 0);
}

// Load returns false for a missing file, and Step then has nothing to run.
TEST_F(ScriptLoading, MissingFileDoesNotLoad) {
    RecordingEngine engine;
    EXPECT_FALSE(engine.Load(path + ".missing"));
    EXPECT_FALSE(engine.Step());
}

} // namespace
