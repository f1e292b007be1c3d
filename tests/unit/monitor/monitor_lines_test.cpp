/*
 * Tests the text helpers behind the monitor's log lines. parseFigures turns the server's metrics
 * text into name and value pairs, and figuresSummary picks the four check figures from them.
 * printable makes read text safe to print, and greetingCheck judges the chat greeting. checkLine
 * joins a CheckResult's time stamp, chat and automation endpoints, greeting step and figures step
 * into one line.
 */
#include "Monitor/Library/monitor_lines.h"

#include <gtest/gtest.h>

namespace nalo::monitor {
namespace {

TEST(Figures, TakeEverySampleAndSkipTheRest) {
    // Comment lines, empty and blank lines, and a line without a value are dropped. A trailing \r
    // and a missing final newline are tolerated, and the quoted space inside braces stays part of
    // the name.
    const std::string text =
        "# HELP nalotalk_running 1 while the server greets new connections.\n"
        "# TYPE nalotalk_running gauge\n"
        "nalotalk_running 1\n"
        "\n"
        "nalotalk_sessions{kind=\"network\"} 3\r\n"
        "nalotalk_automation_requests_total{method=\"a b\"} 7\n"
        "   \n"
        "novalue\n"
        "nalotalk_calls 0";
    const std::vector<Figure> figures = parseFigures(text);
    // Four figures remain: running, sessions, automation_requests_total and calls.
    ASSERT_EQ(figures.size(), 4u);
    EXPECT_EQ(figureValue(figures, "nalotalk_running"), "1");
    EXPECT_EQ(figureValue(figures, "nalotalk_sessions{kind=\"network\"}"), "3");
    EXPECT_EQ(figureValue(figures, "nalotalk_automation_requests_total{method=\"a b\"}"), "7");
    EXPECT_EQ(figureValue(figures, "nalotalk_calls"), "0");
    // A name not among the figures reads as "?".
    EXPECT_EQ(figureValue(figures, "nalotalk_logged_on"), "?");
}

TEST(Figures, SummaryShowsTheCheckFiguresMissingOnesAsQuestionMarks) {
    const auto figures = parseFigures("nalotalk_running 1\nnalotalk_logged_on 2\nnalotalk_sessions{kind=\"network\"} 5\n"
                                      "nalotalk_sessions{kind=\"agent\"} 9\n");
    // The summary lists running, logged_on, calls and sessions in that fixed order, without the
    // nalotalk_ prefix. sessions is the network-kind figure (5), not the agent one (9), and calls
    // is absent, so it shows "?".
    EXPECT_EQ(figuresSummary(figures), "running=1 logged_on=2 calls=? sessions=5");
}

TEST(Printable, ShowsControlBytesAsQuestionMarksAndCutsLongTexts) {
    // Each case gives the input, a limit in bytes and the expected output. CR, LF, NUL, TAB and
    // DEL each become one "?", and bytes from 0x80 up pass unchanged. A text longer than the limit
    // is cut to limit bytes followed by "...", while a text exactly at the limit is kept whole.
    const struct {
        std::string text;
        std::size_t limit;
        std::string shown;
    } cases[] = {
        {"+OK Welcome", 200, "+OK Welcome"},
        {"line\r\nnext", 200, "line??next"},
        {std::string("nul\0tab\t\x7f", 9), 200, "nul?tab??"},
        {"\x82\xa0 kana", 200, "\x82\xa0 kana"},
        {"abcdef", 3, "abc..."},
        {"abc", 3, "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable(c.text, c.limit), c.shown) << c.text;
}

TEST(CheckLines, SayWhatWasReadOrWhatFailed) {
    CheckResult result;
    result.when = 0;
    result.chat = {"127.0.0.1", 2222};
    // An IPv6 address is shown in brackets before its port, as [::1]:2223.
    result.automation = {"::1", 2223};
    // The greeting keeps its trailing \r, which shows as "?" inside the quotes of the OK line.
    result.greeting = {true, "+OK Welcome\r"};
    result.figures = {true, "running=1 logged_on=0 calls=0 sessions=1"};
    const std::string stamp = timeStamp(0);
    EXPECT_EQ(checkLine(result),
              stamp + " OK chat 127.0.0.1:2222 \"+OK Welcome?\"; figures [::1]:2223 running=1 logged_on=0 calls=0 sessions=1");

    // A failed greeting turns OK into FAILED and shows its error text without quotes.
    result.greeting = {false, "cannot connect: Connection refused"};
    EXPECT_EQ(checkLine(result), stamp + " FAILED chat 127.0.0.1:2222 cannot connect: Connection refused; figures "
                                         "[::1]:2223 running=1 logged_on=0 calls=0 sessions=1");
    result.greeting.ok = true;
    // A failed figures step alone also marks the line FAILED.
    result.figures = {false, "answered 401"};
    EXPECT_NE(checkLine(result).find(" FAILED chat "), std::string::npos);
}

TEST(CheckLines, OnlyTheWelcomeCountsAsAGreeting) {
    // Only a read whose text is exactly +OK Welcome passes. Any other text read becomes a failure
    // reading "answered" plus the quoted text, even an empty one, and a failed read keeps its own
    // text.
    const struct {
        StepResult read;
        bool ok;
        std::string text;
    } cases[] = {
        {{true, "+OK Welcome"}, true, "+OK Welcome"},
        {{true, "-ERR 201,\"stopped\""}, false, "answered \"-ERR 201,\"stopped\"\""},
        {{true, ""}, false, "answered \"\""},
        {{false, "no greeting within the limit"}, false, "no greeting within the limit"},
    };
    for (const auto& c : cases) {
        const StepResult checked = greetingCheck(c.read);
        EXPECT_EQ(checked.ok, c.ok) << c.read.text;
        EXPECT_EQ(checked.text, c.text);
    }
}

TEST(CheckLines, TimeStampIsLocalTime) {
    std::tm moment{};
    moment.tm_year = 2024 - 1900;
    moment.tm_mon = 1;
    moment.tm_mday = 29;
    moment.tm_hour = 7;
    moment.tm_min = 5;
    moment.tm_sec = 9;
    // tm_isdst -1 lets mktime decide daylight saving, so timeStamp must give back the same local
    // fields that were set.
    moment.tm_isdst = -1;
    EXPECT_EQ(timeStamp(std::mktime(&moment)), "2024/02/29 07:05:09");
}

} // namespace
} // namespace nalo::monitor
