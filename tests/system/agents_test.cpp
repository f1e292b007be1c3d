// Agents answer calls: a rung agent runs its script, which answers, chats with the caller
// through SetChat and GetChat, and hangs up when it ends, quits or fails.
#include "agent_fixture.h"

#include "wait.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <set>

namespace nalo::systest {
namespace {

using namespace std::chrono_literals;

// The page a failed script shows its buddy.
std::string errorPage(std::string_view agentId, std::string_view code, std::string_view line) {
    // The page is HTML sent as the text of an ordinary chat line, so agentLine quotes it like any
    // SetChat text.
    return "<font color=\"#FF0000\">---------------------------------------<br> <b>NALO Talk Server Agent Runtime "
           "Error.</b><br><br>    Agent ID:  <b>" +
           std::string(agentId) + "</b><br>  Error Code:  <b>" + std::string(code) + "</b><br>  Error Line:  <b>" +
           std::string(line) +
           "</b><br><br> Agent Stopped. Please Correct.<br>---------------------------------------</font><br>";
}

TEST_F(AgentTest, AnswersAtOnceAndTalksInChatLinesOfItsOwnId) {
    // $BUDDY.NAME gives the caller's display name; the second line checks that a doubled quote in
    // a script literal reaches the caller as one quote and is doubled again in the protocol line.
    addAgent("bot#", "Bot", {"SetChat(\"Hello \" + $BUDDY.NAME)", "SetChat(\"say \"\"something\"\"\")",
                             "t = GetChat", "SetChat(\"you said \" + t)"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    const int call = callAnsweredByAgent({alice}, "bot#", "Bot");
    EXPECT_LINES(alice, {agentLine(call, 2, "bot#", "Bot", "Hello Alice A"),
                         agentLine(call, 3, "bot#", "Bot", "say \"something\"")});

    alice.sendLine("msg " + std::to_string(call) + ",ping");
    // alice's text is number 4: the subject was 1 and the two greetings 2 and 3.
    EXPECT_LINES(alice, {"#msg 1,4,T,alice,,\"Alice A\",,,,\"ping\"\r\n", kOk,
                         agentLine(call, 5, "bot#", "Bot", "you said ping")});
    // The script runs off its end after the reply, so the agent hangs up.
    EXPECT_LINES(alice, hungUpBy(call, "bot#"));
    EXPECT_QUIET(alice);

    // The log is found by today's date and call id 1, and it is polled because the agent's line
    // may be written after alice has seen it.
    const std::string logFile = chatLogFile(std::time(nullptr), 1);
    EXPECT_TRUE(waitUntil([&] {
        return workSpace.readFile(logFile).value_or("").find("bot#,,\"Bot\",,,,\"you said ping\"\r\n") != std::string::npos;
    })) << workSpace.readFile(logFile).value_or("<no chat log>");
}

// A group rings its staff in list order: bob first, then the agent, which answers with
// its own script and speaks for the group.
TEST_F(AgentTest, AgentRungAsAGroupsStaffAnswersWithItsOwnScript) {
    // $MY.GROUPNAME and $MY.GROUPID come out empty here, as the expected welcome line shows,
    // although the agent is rung through the group.
    addAgent("bot#", "Bot", {"SetChat(\"Welcome to \" + $MY.GROUPNAME + $MY.GROUPID + \"the help desk\")"});
    // bob is listed before bot#, so he is rung first; once the agent answers, bob's ring is
    // withdrawn with #noc.
    directory.addGroup("help", {{"UserName", "Help Desk"}, {"IsShowStaffHandle", "1"}}, {"bob", "bot#"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient bob = loggedIn("bob");
    LineClient alice = loggedIn("alice");
    alice.sendLine("call help/,hi,");
    // The agent logs in under help/, and its message line carries help/ with an empty name field
    // rather than "Bot".
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n", "#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
                         "#login 1,bot#,help/,0,\"Bot\"\r\n", aliceLine(1, 1, "hi"), kOk,
                         "#msg 1,2,T,bot#,help/,\"\",,,,\"Welcome to the help desk\"\r\n"});
    EXPECT_LINES(alice, hungUpBy(1, "bot#"));
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",help/,\"hi\"\r\n", "#noc 1\r\n"});
    EXPECT_QUIET(bob);
}

// The call rings on until its time-out (0 s: the next tick hangs it up for the caller).
TEST_F(AgentTest, AgentWithoutAScriptItMayReadNeverAnswers) {
    // CallingTimeup 0 ends each unanswered ring at the server's next tick rather than after a
    // wait.
    const Properties noWait = {{"CallingTimeup", "0"}};
    addAgent("bot#", "Bot", {"SetChat(\"here\")"}, noWait);
    // Each of the three called agents lacks a script for a different reason: none written,
    // AgentSclipt naming a missing file, and a path that leads out of its own folder.
    addAgent("silent#", "Silent", {}, noWait);
    addAgent("renamed#", "Renamed", {"SetChat(\"not this one\")"},
             {{"CallingTimeup", "0"}, {"AgentSclipt", "Missing.txt"}});
    // The path names bot#'s existing script, so this case fails only because it leaves the agent's
    // folder.
    addAgent("outside#", "Outside", {}, {{"CallingTimeup", "0"}, {"AgentSclipt", "../bot#/Script.txt"}});
    ASSERT_NO_FATAL_FAILURE(startServer());

    struct Case {
        std::string caller;
        std::string agent;
    };
    // Each agent has its own caller, so the three rings run side by side.
    const std::vector<Case> cases = {{"alice", "silent#"}, {"bob", "renamed#"}, {"carol", "outside#"}};
    std::vector<LineClient> callers;
    std::vector<int> callIds;
    for (const Case& c : cases) {
        callers.push_back(loggedIn(c.caller));
        // All three calls are placed before any is checked, so their time-outs run together.
        callIds.push_back(callUnanswered(callers.back(), c.agent));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].agent);
        // Nothing but the time-out's hang-up: no answer came before it.
        const std::string id = std::to_string(callIds[i]);
        // The first line after the ring must be the time-out's kOk; an answer would have put #con
        // there instead.
        EXPECT_EQ(callers[i].tryReadLine(15s).value_or("<nothing>"), kOk);
        EXPECT_EQ(callers[i].readLine(), "#disc " + id + "\r\n");
    }
}

// One way a script ends; `name` also names the test instance.
struct EndingCase {
    std::string name;
    std::vector<std::string> script;
    std::vector<std::string> said;  // what the caller sees before the hang-up
};

class ScriptEndTest : public AgentTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(ScriptEndTest, AgentHangsUp) {
    // The agent is added without a script so that writeScript writes the parameter's, even an
    // empty one, which addAgent would skip and leave no file.
    addAgent("bot#", "Bot", {});
    writeScript("bot#", GetParam().script);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    const int call = callAnsweredByAgent({alice}, "bot#", "Bot");
    std::vector<std::string> expected;
    // The subject took number 1, so the n-th said text, counted from 0, gets number n + 2.
    for (const std::string& text : GetParam().said)
        expected.push_back(agentLine(call, static_cast<int>(expected.size()) + 2, "bot#", "Bot", text));
    for (const std::string& line : hungUpBy(call, "bot#")) expected.push_back(line);
    EXPECT_LINES(alice, expected);
    EXPECT_QUIET(alice);
    // After the hang-up the call is gone, so a message to it gives kFailed.
    alice.sendLine("msg " + std::to_string(call) + ",anyone?");
    EXPECT_EQ(alice.readLine(), kFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ScriptEndTest,
    ::testing::Values(
        EndingCase{"RunsOffItsEnd", {"SetChat(\"one\")", "SetChat(\"two\")"}, {"one", "two"}},
        EndingCase{"EmptyScript", {}, {}},
        EndingCase{"QuitShowsNoPage", {"SetChat(\"one\")", "Quit", "SetChat(\"never\")"}, {"one"}},
        EndingCase{"InvalidCommandOnLineThree",
                   {"SetChat(\"one\")", "' nothing", "x", "SetChat(\"never\")"},
                   {"one", errorPage("bot#", "0101 - Invalid command", "3")}},
        EndingCase{"SyntaxErrorOnLineThree",
                   {"n = 1", "", "x = (1 + 2)"},
                   {errorPage("bot#", "0100 - Syntax error", "3")}},
        EndingCase{"LabelNotFound", {"Goto nowhere"}, {errorPage("bot#", "0105 - LABEL Not found", "1")}}),
    [](const auto& info) { return info.param.name; });

// (That GetChat gives "" when its call ends shows in the transfer tests; a hang-up of the
// own call ends the thread, which the MaxRunning test shows.)
TEST_F(AgentTest, GetChatTakesTheCallersNextText) {
    // The loop never ends by itself; the test ends it with ath.
    addAgent("bot#", "Bot", {"Do", "  t = GetChat", "  SetChat(\"got \" + t)", "Loop"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    const int call = callAnsweredByAgent({alice}, "bot#", "Bot");
    const std::string id = std::to_string(call);

    struct Said {
        std::string argument;  // after "msg <call>,"
        std::string text;      // what GetChat returns
    };
    // A quoted argument is unquoted before the agent sees it: the comma stays in the text and
    // doubled quotes become one.
    const std::vector<Said> said = {{"first", "first"},
                                    {"", ""},  // taken and passed over
                                    {"\"with, comma\"", "with, comma"},
                                    {"\"say \"\"hi\"\"\"", "say \"hi\""}};
    // Numbers run on from 2; each text takes one and each reply another, so an empty text moves
    // the count by one only.
    int number = 2;
    for (const Said& s : said) {
        SCOPED_TRACE(s.argument);
        alice.sendLine("msg " + id + "," + s.argument);
        std::vector<std::string> expected = {aliceLine(call, number++, s.text), kOk};
        if (!s.text.empty()) expected.push_back(agentLine(call, number++, "bot#", "Bot", "got " + s.text));
        EXPECT_LINES(alice, expected);
    }
    alice.sendLine("ath " + id);
    EXPECT_LINES(alice, {kOk, "#disc " + id + "\r\n"});
    EXPECT_QUIET(alice);
}

// Local time of `when` by a strftime pattern written in UTF-8, as Shift_JIS.
std::string localTimeText(std::time_t when, const char* utf8Pattern) {
    // The pattern is converted to Shift_JIS first so that its kanji come out in the server's
    // encoding; strftime gives length 0 if the result does not fit in 64 bytes.
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, sjis(utf8Pattern).c_str(), &local);
    return std::string(text, length);
}

std::string weekdayKanji(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    // Each kanji takes two bytes in Shift_JIS, so weekday 3 starts at byte 6 and gives the fourth
    // kanji.
    return sjis("日月火水木金土").substr(static_cast<std::size_t>(local.tm_wday) * 2, 2);
}

// Every variable in one script, each said as "name=value". The call's creation lies
// between `before` and `after`, so a value that depends on it may be any of theirs.
TEST_F(AgentTest, VariablesOfTheCallInOneScript) {
    // The lower-case $buddy.name and the $BADY spellings are expected to give the same values as
    // the $BUDDY names.
    const std::vector<std::string> stringNames = {
        "$BUDDY.ID",     "$BADY.ID",       "$buddy.name",    "$BADY.NAME",     "$BUDDY.HANDLE",
        "$BADY.HANDLE",  "$BUDDY.MESSAGE", "$BADY.MESSAGE",  "$MY.ID",         "$MY.NAME",
        "$MY.HANDLE",    "$MY.GROUPID",    "$MY.GROUPNAME",  "$SESSION.DATE",  "$SESSION.TIME",
        "$SESSION.WEEK", "$CONNECT.TIME",  "$FILE.APPFOLDER", "$FILE.SCRIPT",  "$UNKNOWN.NAME"};
    const std::vector<std::string> numberNames = {"#SESSION.YEAR", "#SESSION.MONTH",  "#SESSION.DAY",
                                                  "#SESSION.HOUR", "#SESSION.MINUTE", "#SESSION.SECOND",
                                                  "#SESSION.WEEK", "#CONNECT.SECOND", "#UNKNOWN.NAME"};
    std::vector<std::string> script;
    for (const std::string& name : stringNames) script.push_back("SetChat(\"" + name + "=\" + " + name + ")");
    for (const std::string& name : numberNames) script.push_back("SetChat(\"" + name + "=\" + Str(" + name + "))");
    // $STR.ENTER is checked by length and codes: 2, 13 and 10 run together as "21310", with the
    // last character of $STR.LF expected to be 10.
    script.push_back("SetChat(\"$STR.ENTER=\" + Str(Len($STR.ENTER)) + Str(Asc($STR.ENTER)) + Str(Asc(Right($STR.LF, 1))))");
    addAgent("bot#", "Bot", script);
    ASSERT_NO_FATAL_FAILURE(startServer());

    LineClient alice = loggedIn("alice");
    // before and after bound the call's creation, so a time-dependent value is accepted for any
    // second in between.
    const std::time_t before = std::time(nullptr);
    const int call = callAnsweredByAgent({alice}, "bot#", "Bot", "question", "Ally");
    std::vector<std::string> said;
    // One line per name plus the $STR.ENTER line, read raw and compared later with the clock
    // masked.
    for (std::size_t i = 0; i < stringNames.size() + numberNames.size() + 1; ++i) said.push_back(alice.readLine());
    const std::time_t after = std::time(nullptr);
    EXPECT_LINES(alice, hungUpBy(call, "bot#"));

    const auto number = [](int value) { return std::to_string(value); };
    // field reads one member of the local time and adds an offset: tm_year + 1900 gives the
    // calendar year, and tm_mon + 1 and tm_wday + 1 count from 1.
    const auto field = [](std::time_t when, int std::tm::*member, int offset) {
        std::tm local{};
        localtime_r(&when, &local);
        return std::to_string(local.*member + offset);
    };
    // The folder keeps its trailing slash, so $FILE.SCRIPT is the folder joined directly with
    // Script.txt.
    const std::string folder = workSpace.path("Profile/Agent/bot#/");
    // name -> the value for a creation time
    const std::vector<std::pair<std::string, std::function<std::string(std::time_t)>>> expected = {
        {"$BUDDY.ID", [](std::time_t) { return "alice"; }},
        {"$BADY.ID", [](std::time_t) { return "alice"; }},
        {"$buddy.name", [](std::time_t) { return "Alice A"; }},
        {"$BADY.NAME", [](std::time_t) { return "Alice A"; }},
        {"$BUDDY.HANDLE", [](std::time_t) { return "Ally"; }},
        {"$BADY.HANDLE", [](std::time_t) { return "Ally"; }},
        {"$BUDDY.MESSAGE", [](std::time_t) { return "question"; }},
        {"$BADY.MESSAGE", [](std::time_t) { return "question"; }},
        {"$MY.ID", [](std::time_t) { return "bot#"; }},
        {"$MY.NAME", [](std::time_t) { return "Bot"; }},
        {"$MY.HANDLE", [](std::time_t) { return ""; }},
        {"$MY.GROUPID", [](std::time_t) { return ""; }},
        {"$MY.GROUPNAME", [](std::time_t) { return ""; }},
        {"$SESSION.DATE", [](std::time_t t) { return localTimeText(t, "%Y年%m月%d日"); }},
        {"$SESSION.TIME", [](std::time_t t) { return localTimeText(t, "%H時%M分"); }},
        {"$SESSION.WEEK", [](std::time_t t) { return weekdayKanji(t); }},
        {"$CONNECT.TIME", [](std::time_t) { return sjis("00時00分"); }},
        {"$FILE.APPFOLDER", [&](std::time_t) { return folder; }},
        {"$FILE.SCRIPT", [&](std::time_t) { return folder + "Script.txt"; }},
        {"$UNKNOWN.NAME", [](std::time_t) { return ""; }},
        {"#SESSION.YEAR", [&](std::time_t t) { return field(t, &std::tm::tm_year, 1900); }},
        {"#SESSION.MONTH", [&](std::time_t t) { return field(t, &std::tm::tm_mon, 1); }},
        {"#SESSION.DAY", [&](std::time_t t) { return field(t, &std::tm::tm_mday, 0); }},
        {"#SESSION.HOUR", [&](std::time_t t) { return field(t, &std::tm::tm_hour, 0); }},
        {"#SESSION.MINUTE", [&](std::time_t t) { return field(t, &std::tm::tm_min, 0); }},
        {"#SESSION.SECOND", [&](std::time_t t) { return field(t, &std::tm::tm_sec, 0); }},
        {"#SESSION.WEEK", [&](std::time_t t) { return field(t, &std::tm::tm_wday, 1); }},
        {"#CONNECT.SECOND", [](std::time_t) { return "0"; }},  // or up to the seconds the test took
        {"#UNKNOWN.NAME", [](std::time_t) { return "0"; }},
        {"$STR.ENTER", [](std::time_t) { return "21310"; }},  // two bytes: CR and LF
    };
    // said and expected are paired by index, so expected must list the names in the script's
    // order.
    ASSERT_EQ(said.size(), expected.size());
    for (std::size_t i = 0; i < said.size(); ++i) {
        const auto& [name, valueAt] = expected[i];
        std::set<std::string> candidates;
        const auto line = [&](const std::string& value) {
            return agentLine(call, static_cast<int>(i) + 2, "bot#", "Bot", name + "=" + value);
        };
        // Each second from before to after adds one candidate line; a call that straddles a minute
        // boundary therefore accepts both minute values.
        for (std::time_t t = before; t <= after; ++t) candidates.insert(line(valueAt(t)));
        // #CONNECT.SECOND also accepts any count from 0 up to the seconds the test took.
        if (name == "#CONNECT.SECOND")
            for (std::time_t seconds = 0; seconds <= after - before; ++seconds)
                candidates.insert(line(number(static_cast<int>(seconds))));
        // withClockMasked puts T in the server's clock so that the line can match agentLine's
        // form.
        EXPECT_TRUE(candidates.count(withClockMasked(said[i]))) << name << ": " << said[i];
    }
}

} // namespace
} // namespace nalo::systest
