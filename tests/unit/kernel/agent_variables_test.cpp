/*
 * Checks how an agent script's "$" string variables and "#" number variables are filled from the
 * facts of one call, how the time spent connected is written, the text of the runtime error page,
 * and how StepBudget paces a script's statements. Variable names match regardless of case, and
 * BADY is accepted in place of BUDDY. Expected texts with Japanese words are written in UTF-8 and
 * converted with sjis(), so every comparison is made on Shift_JIS bytes. Session values come from
 * the call's creation time in local time, and connect values from the gap between that time and a
 * given now.
 */
#include "Kernel/agent/agent_variables.h"
#include "Kernel/agent/step_budget.h"
#include "Platform/shift_jis.h"

#include <gtest/gtest.h>

#include <ctime>

namespace nalo::kernel::agent {
namespace {

// Converts an expected text written in UTF-8 to Shift_JIS, the encoding the tested functions
// return.
std::string sjis(std::string_view utf8) { return platform::sjis::fromUtf8(utf8); }

// The pattern is converted to Shift_JIS before formatting, so its Japanese words match the code's
// output. strftime returns the length it wrote, which trims the buffer, and it returns zero when
// the text does not fit, which gives an empty string.
std::string localTimeText(std::time_t when, const char* utf8Pattern) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    return std::string(text, std::strftime(text, sizeof text, sjis(utf8Pattern).c_str(), &local));
}

constexpr std::time_t kCreated = 1700000000;

// Facts of one call: buddy alice calling through group help/ with a subject, answered by agent
// bot#, created at kCreated.
CallFacts facts() {
    CallFacts facts;
    facts.buddyId = "alice";
    facts.callerNickname = "Ally";
    facts.answererNickname = "Botty";
    facts.callerViaGroup = "help/";
    facts.subject = "a question";
    facts.agentId = "bot#";
    facts.created = kCreated;
    facts.agentFolder = "/w/Profile/Agent/bot#/";
    facts.scriptPath = "/w/Profile/Agent/bot#/Script.txt";
    return facts;
}

// The returned text shows which id and kind were asked for. The cases thereby reveal the kind each
// variable passes: 0 for the buddy and the agent, 2 for the group.
std::string displayName(std::string_view id, int kind) { return "name of " + std::string(id) + "/" + std::to_string(kind); }

TEST(AgentVariables, StringsOfTheCall) {
    struct Case {
        std::string name;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"$BUDDY.ID", "alice"},
        {"$bady.id", "alice"},
        {"$BUDDY.NAME", "name of alice/0"},
        {"$BADY.NAME", "name of alice/0"},
        {"$BUDDY.HANDLE", "Ally"},
        {"$BUDDY.MESSAGE", "a question"},
        {"$BADY.MESSAGE", "a question"},
        {"$MY.ID", "bot#"},
        {"$MY.NAME", "name of bot#/0"},
        {"$MY.HANDLE", "Botty"},
        {"$MY.GROUPID", "help/"},
        {"$MY.GROUPNAME", "name of help//2"},
        {"$SESSION.DATE", localTimeText(kCreated, "%Y年%m月%d日")},
        {"$SESSION.TIME", localTimeText(kCreated, "%H時%M分")},
        {"$CONNECT.TIME", sjis("01時01分")},
        {"$FILE.APPFOLDER", "/w/Profile/Agent/bot#/"},
        {"$FILE.SCRIPT", "/w/Profile/Agent/bot#/Script.txt"},
        {"$STR.ENTER", "\r\n"},
        {"$str.lf", "\r\n"},
        {"$MY.BUDDY", ""},
        {"$BADY.", ""},
        {"$BADY", ""},
        {"", ""},
    };
    // now is kCreated + 3661, one hour, one minute and one second later, which $CONNECT.TIME shows
    // as one hour and one minute. Unknown, partial or empty names give an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(callStringVariable(c.name, facts(), displayName, kCreated + 3661), c.value) << c.name;
}

TEST(AgentVariables, NoGroupNoGroupName) {
    CallFacts direct = facts();
    direct.callerViaGroup.clear();
    // Without a group there is no id to look up, so the group name is empty.
    EXPECT_EQ(callStringVariable("$MY.GROUPNAME", direct, displayName, kCreated), "");
}

TEST(AgentVariables, WithoutABuddyEveryNameIsEmpty) {
    CallFacts alone = facts();
    alone.buddyId.reset();
    // Once the buddy is gone, every variable yields empty text, including ones unrelated to the
    // buddy.
    for (const char* name : {"$BUDDY.ID", "$MY.ID", "$STR.LF", "$SESSION.DATE", "$FILE.SCRIPT"})
        EXPECT_EQ(callStringVariable(name, alone, displayName, kCreated), "") << name;
}

TEST(AgentVariables, NumbersOfTheCall) {
    std::tm local{};
    localtime_r(&kCreated, &local);
    struct Case {
        std::string name;
        std::int32_t value;
    };
    const std::vector<Case> cases = {
        {"#SESSION.YEAR", local.tm_year + 1900}, {"#SESSION.MONTH", local.tm_mon + 1},
        {"#session.day", local.tm_mday},         {"#SESSION.HOUR", local.tm_hour},
        {"#SESSION.MINUTE", local.tm_min},       {"#SESSION.SECOND", local.tm_sec},
        {"#SESSION.WEEK", local.tm_wday + 1},    {"#CONNECT.SECOND", 3661},
        {"#NOW.YEAR", 0},                        {"#CONNECT", 0},
    };
    // Session fields are kCreated's local time, with the weekday counted from 1 rather than
    // tm_wday's 0. #CONNECT.SECOND is now minus created, 3661 here. A #NOW name and a bare
    // #CONNECT give 0.
    for (const Case& c : cases) EXPECT_EQ(callNumberVariable(c.name, kCreated, kCreated + 3661), c.value) << c.name;
}

TEST(AgentVariables, ConnectTimeIsHoursAndMinutes) {
    struct Case {
        std::time_t seconds;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, "00時00分"},     {59, "00時00分"},        {60, "00時01分"},  {3599, "00時59分"},
        {3600, "01時00分"}, {12 * 3600 + 5 * 60 + 59, "12時05分"}, {100 * 3600, "100時00分"},
        {-30, "00時00分"},  // a clock set back: no negative time
    };
    // Connect time is whole hours and minutes with seconds cut off. Hours are not capped at 24, so
    // 100 hours stays 100, and a clock set back gives zero rather than a negative time.
    for (const Case& c : cases)
        EXPECT_EQ(connectTimeText(kCreated, kCreated + c.seconds), sjis(c.text)) << c.seconds;
    EXPECT_EQ(callNumberVariable("#CONNECT.SECOND", kCreated, kCreated - 30), 0);
}

TEST(AgentVariables, RuntimeErrorPage) {
    // The error code is padded to four digits, so 100 is shown as "0100".
    EXPECT_EQ(runtimeErrorPage("bot#", 100, "Syntax error", 3),
              "<font color=\"#FF0000\">---------------------------------------<br> <b>NALO Talk Server Agent Runtime "
              "Error.</b><br><br>    Agent ID:  <b>bot#</b><br>  Error Code:  <b>0100 - Syntax error</b><br>  Error "
              "Line:  <b>3</b><br><br> Agent Stopped. Please Correct.<br>---------------------------------------</font><br>");
    // Texts are taken as they are, never as a pattern.
    EXPECT_NE(runtimeErrorPage("%s%n#", 117, "%d", 12).find("<b>%s%n#</b>"), std::string::npos);
}

TEST(StepBudget, HundredStatementsThenTheRestOfTheWindow) {
    using namespace std::chrono_literals;
    const StepBudget::Clock::time_point start{};
    StepBudget budget(start);
    // The first 99 statements of a window return no pause. The 100th, at 4 ms, returns the rest of
    // a 10 ms window: 10 - 4 = 6 ms. The next window starts at 10 ms, so its 100th statement, at
    // 13 ms, waits 20 - 13 = 7 ms.
    for (int i = 1; i < StepBudget::kStatementsPerWindow; ++i)
        EXPECT_FALSE(budget.afterStatement(start + 3ms).has_value()) << i;
    EXPECT_EQ(budget.afterStatement(start + 4ms), std::optional<StepBudget::Clock::duration>(6ms));
    // The next window begins where the last one ended.
    for (int i = 1; i < StepBudget::kStatementsPerWindow; ++i) EXPECT_FALSE(budget.afterStatement(start + 12ms).has_value());
    EXPECT_EQ(budget.afterStatement(start + 13ms), std::optional<StepBudget::Clock::duration>(7ms));
}

TEST(StepBudget, AWaitingStatementStartsANewWindow) {
    using namespace std::chrono_literals;
    const StepBudget::Clock::time_point start{};
    StepBudget budget(start);
    // These 98 statements at 1 ms stay inside the first window.
    for (int i = 1; i < StepBudget::kStatementsPerWindow - 1; ++i) EXPECT_FALSE(budget.afterStatement(start + 1ms));
    // The script waited half a second in its 99th statement: a fresh window.
    EXPECT_FALSE(budget.afterStatement(start + 500ms).has_value());
    for (int i = 2; i < StepBudget::kStatementsPerWindow; ++i) EXPECT_FALSE(budget.afterStatement(start + 501ms));
    // The 98 statements at 501 ms plus this one make 100 in the window that began at 500 ms, so
    // the pause is 510 - 502 = 8 ms.
    EXPECT_EQ(budget.afterStatement(start + 502ms), std::optional<StepBudget::Clock::duration>(8ms));
}

} // namespace
} // namespace nalo::kernel::agent
