// The chat-log viewer run as the web server runs it, on month indexes and chat logs that
// the tests write.
#include "web_work_space.h"

#include "Cgi/sign_in.h"
#include "Platform/shift_jis.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace nalo::cgitest {
namespace {

namespace fs = std::filesystem;

// The month every test writes into and asks for; monthFolder, kMonthQuery and the regexes of
// listedCalls and the paging links name the same month, so they must change together.
constexpr int kYear = 2024;
constexpr int kMonth = 5;
const std::string kMonthQuery = "year=2024&month=05";
// U+3000, the full-width space; the tests look for it in every table cell whose value is empty,
// where the viewer writes it.
const std::string kFullWidthBlank = "\u3000";

// Local noon of a day of the test month, as the server writes times.
long long noonOf(int day, int hour = 12, int minute = 0) {
    // Builds local broken-down time and lets mktime pick daylight saving (tm_isdst = -1), so the
    // seconds match what timeText and the viewer get back through localtime. With the defaults,
    // noonOf(2) is 12:00 of day 2; noonOf(9, 12, 5) is five minutes later on day 9.
    std::tm local{};
    local.tm_year = kYear - 1900;
    local.tm_mon = kMonth - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&local));
}

// Formats seconds in local time as four-digit year, then month, day, hour and minute with slashes,
// a space and a colon, the form the tests expect the viewer to show. It inverts noonOf, so
// timeText(noonOf(2)) reads day 2 at 12:00.
std::string timeText(long long seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%4d/%02d/%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    return text;
}

// Wraps the text in double quotes and doubles each quote inside, so Al "the" caller becomes "Al
// ""the"" caller", the form the index and the CSV expectation both use.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// One hand-on of a call; line() writes these fields in this order into one of the record's five
// transfer slots.
struct Transfer {
    long long time;
    int logNumber;
    std::string group, groupName, userId, userName, address;
};

// One ended call as the server records it in the month index (texts in UTF-8 here).
struct CallRecord {
    // The defaults describe a kept call on day 1 from alice, answered by carol, so each test sets
    // only the fields it varies.
    int logNumber = 1;
    int day = 1;
    // Nonzero marks a kept chat log; line() then writes an expiry one day (86400 s) after the end,
    // otherwise 0.
    int keep = 1;
    std::string callerId = "alice";
    std::string callerName = "Alice";
    std::string subject = "hello";
    std::string targetId = {};
    std::string targetName = {};
    std::string answererId = "carol";
    std::string answererName = "Carol";
    std::vector<Transfer> transfers = {};

    // A call starts at noon of its day and ends 600 seconds (ten minutes) later.
    long long created() const { return noonOf(day); }
    long long ended() const { return created() + 600; }

    // Joins the record's fields with commas, names and subject quoted, ids and numbers bare, and
    // the unused columns between them left empty.
    std::string line() const {
        std::string text = std::to_string(logNumber) + "," + std::to_string(created()) + "," + std::to_string(ended()) +
                           "," + std::to_string(keep) + "," + std::to_string(keep ? ended() + 86400 : 0) + ",,,,,," +
                           callerId + ",0," + quoted(callerName) + "," + quoted(subject) + ",192.0.2.1,,,,,," +
                           targetId + "," + quoted(targetName) + "," + answererId + "," + quoted(answererName) +
                           ",192.0.2.2,,,,,,";
        // Five transfer slots are always written, so every line has the same column count: a used
        // slot gives seven values and three empty fields, an unused one ten empty fields, each
        // field followed by a comma.
        for (std::size_t i = 0; i < 5; ++i) {
            if (i >= transfers.size()) {
                text += ",,,,,,,,,,";
                continue;
            }
            const Transfer& t = transfers[i];
            text += std::to_string(t.time) + "," + std::to_string(t.logNumber) + "," + t.group + "," +
                    quoted(t.groupName) + "," + t.userId + "," + quoted(t.userName) + "," + t.address + ",,,,";
        }
        // The index is stored in Shift_JIS with CR LF line ends, so the UTF-8 texts of the tests
        // are converted only here, after the line is complete.
        return platform::sjis::fromUtf8(text) + "\r\n";
    }
};

// A chat-log line: a message of `sender` with `text`.
std::string messageLine(int number, const std::string& sender, const std::string& text) {
    // A chat-log line: message number, a time at noon of day 1, the sender id, the quoted sender
    // name and, last, the quoted text; it is converted to Shift_JIS and ends in CR LF like the
    // index. An empty sender gives a line with no sender.
    return platform::sjis::fromUtf8(std::to_string(number) + "," + std::to_string(noonOf(1)) + "," + sender + ",," +
                                    quoted(sender) + ",,,," + quoted(text)) +
           "\r\n";
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    // Counts non-overlapping matches by resuming the search just past each one, so "aaa" holds
    // "aa" once.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

// Every test gets a fresh WebWorkSpace, so indexes and logs written by one test never reach
// another.
class AnnalsTest : public ::testing::Test {
protected:
    AnnalsTest() {
        fs::create_directories(space.path("Web/admin/annals"));
        // The viewer is run from the admin annals folder through this link, where
        // space.get("annals", ...) starts it as the web server would.
        fs::create_symlink(NALO_ANNALS_PATH, space.path("Web/admin/annals/annals.cgi"));
        fs::create_directories(monthFolder());
        // bob starts out as a plain user in the work space's profiles; he is made staff so that
        // staff cookies for him are accepted.
        makeStaff("bob");
    }

    std::string monthFolder() const { return space.path("Log/2024/05/"); }

    // Opens the month index for appending, so several calls to writeIndex build one index in the
    // order they are made.
    void writeIndex(const std::vector<CallRecord>& records) const {
        std::ofstream index(monthFolder() + "Annals.log", std::ios::binary | std::ios::app);
        for (const CallRecord& record : records) index << record.line();
    }
    // The chat log of a call is named by its log number padded to ten digits, so log number 8 is
    // read from 0000000008.log in the month folder.
    void writeChatLog(int logNumber, const std::string& lines) const {
        char name[32];
        std::snprintf(name, sizeof name, "%010d.log", logNumber);
        std::ofstream(monthFolder() + name, std::ios::binary) << lines;
    }
    // Replaces the first "UserType=0" (ten characters) in the user's property file by
    // "UserType=1"; when the file lacks that text it is written back unchanged, and a missing file
    // is created empty.
    void makeStaff(const std::string& user) const {
        const std::string path = space.path("Profile/User/" + user + "/Property.ini");
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t at = text.find("UserType=0");
        if (at != std::string::npos) text.replace(at, 10, "UserType=1");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    std::string staffCookie(const std::string& id) const { return space.entryCookie(cgi::kStaffCookie, id); }

    CgiAnswer asOperator(const std::string& parameters) const {
        return space.get("annals", parameters, space.operatorCookie());
    }
    CgiAnswer asStaff(const std::string& id, const std::string& parameters) const {
        return space.get("annals", parameters, staffCookie(id));
    }
    // Always adds the test month, so callers pass only days, userid, saved and paging values; it
    // returns the body alone, without headers.
    std::string search(const std::string& filters, const std::string& cookie) const {
        return space.get("annals", "command=search&" + kMonthQuery + "&" + filters, cookie).body;
    }
    // The log numbers of the rows of a result list, in order.
    static std::vector<int> listedCalls(const std::string& page) {
        // Each result row links to its details with command=info and the log number, written with
        // &amp; as HTML needs; the regex collects these numbers in page order.
        std::vector<int> numbers;
        const std::regex info("command=info&amp;year=2024&amp;month=05&amp;id=([0-9]+)");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), info); it != std::sregex_iterator(); ++it)
            numbers.push_back(std::stoi((*it)[1]));
        return numbers;
    }

    WebWorkSpace space;
};

// --- who may look -----------------------------------------------------------------

struct SignInCase {
    std::string name;
    std::string cookie;  // "operator", "staff", "forged", "" (none), "bob-as-operator"
    bool timeout;
};

std::ostream& operator<<(std::ostream& out, const SignInCase& c) { return out << c.name; }

class ViewerSignIn : public AnnalsTest, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(ViewerSignIn, WithoutAValidCookieOnlyTheTimeoutPage) {
    const SignInCase& c = GetParam();
    writeIndex({CallRecord{.logNumber = 1, .day = 1}});
    // Unknown keys leave the cookie empty, which the table uses for the case without any cookie.
    std::string cookie;
    if (c.cookie == "operator") cookie = space.operatorCookie();
    if (c.cookie == "staff") cookie = staffCookie("carol");
    // An operator cookie whose value was made up rather than issued by the sign-in.
    if (c.cookie == "forged") cookie = std::string(cgi::kOperatorCookie) + "=1";
    if (c.cookie == "staff-not-staff") cookie = staffCookie("alice");
    // Takes a staff member's valid token (what follows the staff cookie name and '=') and sends it
    // under the operator cookie name, so a staff token cannot pass as an operator's.
    if (c.cookie == "staff-token-as-operator")
        cookie = std::string(cgi::kOperatorCookie) + "=" + staffCookie("carol").substr(cgi::kStaffCookie.size() + 1);
    // The frame page, the search form and a search must all agree on the timeout page, and each
    // answer carries headers either way.
    for (const std::string& command :
         std::vector<std::string>{"", "command=show", "command=search&" + kMonthQuery + "&sday=1&eday=31"}) {
        const CgiAnswer answer = space.get("annals", command, cookie);
        EXPECT_EQ(answer.body.find("id=\"timeout\"") != std::string::npos, c.timeout) << command << answer.output;
        EXPECT_FALSE(answer.headerLines.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ViewerSignIn,
                         ::testing::Values(SignInCase{"operator", "operator", false}, SignInCase{"staff", "staff", false},
                                           SignInCase{"none", "", true}, SignInCase{"forged", "forged", true},
                                           SignInCase{"user_without_staff_type", "staff-not-staff", true},
                                           SignInCase{"staff_token_in_operator_cookie", "staff-token-as-operator", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(AnnalsTest, CommandsCompareIgnoringCaseAndAnUnlistedOneWritesNothing) {
    writeIndex({CallRecord{.logNumber = 7, .day = 3}});
    // The command is matched without regard to case, so SEARCH lists call 7 like search would.
    EXPECT_EQ(listedCalls(asOperator("command=SEARCH&" + kMonthQuery + "&sday=1&eday=31").body), std::vector<int>{7});
    EXPECT_EQ(asOperator("command=erase&" + kMonthQuery).output, "");
    // Even without a cookie an unlisted command writes nothing at all, so the command is checked
    // before the sign-in.
    EXPECT_EQ(space.get("annals", "command=erase").output, "");  // not even the timeout page
}

TEST_F(AnnalsTest, TheFramePageHoldsTheFormBesideTheList) {
    // With no command the frame page names both frames and points the left one at the form,
    // passing the userid on.
    const std::string page = asOperator("userid=bob").body;
    EXPECT_NE(page.find("name=\"leftFrame\""), std::string::npos) << page;
    EXPECT_NE(page.find("name=\"mainFrame\""), std::string::npos);
    EXPECT_NE(page.find("command=show&amp;userid=bob\""), std::string::npos);
}

TEST_F(AnnalsTest, TheSearchFormOffersTheYearFoldersAndToday) {
    // Folders that are not four decimal digits, and years the viewer does not offer such as 1999
    // here, must not appear as year options.
    fs::create_directories(space.path("Log/2023"));
    fs::create_directories(space.path("Log/1999"));
    fs::create_directories(space.path("Log/20x1"));
    const std::string page = asOperator("command=show&userid=bob&saved=0").body;
    EXPECT_NE(page.find("<option value=\"2023\""), std::string::npos) << page;
    EXPECT_NE(page.find("<option value=\"2024\""), std::string::npos);
    EXPECT_EQ(page.find("value=\"1999\""), std::string::npos);
    EXPECT_EQ(page.find("value=\"20x1\""), std::string::npos);
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    ::localtime_r(&now, &today);
    EXPECT_NE(page.find("value=\"" + std::to_string(today.tm_mday) + "\" selected>"), std::string::npos);
    // Three lists always mark a selected option; a fourth mark appears only when the current year
    // is one of the offered folders, so the count depends on the day the test runs.
    EXPECT_EQ(occurrences(page, " selected>"), 3u + (today.tm_year + 1900 == 2023 || today.tm_year + 1900 == 2024));
    EXPECT_NE(page.find("value=\"bob\""), std::string::npos);
    // saved=0 leaves the saved box unchecked, while a form without saved checks the box with value
    // 1.
    EXPECT_EQ(page.find("checked"), std::string::npos);
    EXPECT_NE(asOperator("command=show").body.find("value=\"1\" checked"), std::string::npos);
}

// --- selecting records ----------------------------------------------------------

struct DayCase {
    int sday;
    int eday;
    std::vector<int> listed;  // log number = day of the call
};

class DayRange : public AnnalsTest, public ::testing::WithParamInterface<DayCase> {};

TEST_P(DayRange, ListsTheCallsCreatedOnThoseDays) {
    // Written out of order; each case expects the rows in ascending log number, which here is also
    // the order of days.
    writeIndex({CallRecord{.logNumber = 20, .day = 20}, CallRecord{.logNumber = 4, .day = 4},
                CallRecord{.logNumber = 5, .day = 5}, CallRecord{.logNumber = 12, .day = 12},
                CallRecord{.logNumber = 21, .day = 21}});
    const DayCase& c = GetParam();
    const std::string page =
        search("sday=" + std::to_string(c.sday) + "&eday=" + std::to_string(c.eday), space.operatorCookie());
    EXPECT_EQ(listedCalls(page), c.listed) << page;
}

// Inclusive ranges; a start after the end (20 to 5) lists only the call of day 5 in this data.
INSTANTIATE_TEST_SUITE_P(Table, DayRange,
                         ::testing::Values(DayCase{5, 20, {5, 12, 20}}, DayCase{20, 5, {5}}, DayCase{12, 12, {12}},
                                           DayCase{1, 31, {4, 5, 12, 20, 21}}));

struct FilterCase {
    std::string name;
    std::string viewer;   // "" operator, else the staff member
    std::string filters;  // userid and saved
    std::vector<int> listed;
};

std::ostream& operator<<(std::ostream& out, const FilterCase& c) { return out << c.name; }

class Filters : public AnnalsTest, public ::testing::WithParamInterface<FilterCase> {};

// Call 1: carol answered. Call 2: bob answered and moved it on to carol. Call 3: bob
// answered, no chat log kept. Call 4: dave called the support group, bob answered.
TEST_P(Filters, ListOnlyTheCallsTheViewerAndTheFiltersAllow) {
    // The transfer user id is written as CAROL, so carol's access and the userid filter must both
    // compare ids without regard to case.
    writeIndex({
        CallRecord{.logNumber = 1, .day = 2, .answererId = "carol"},
        CallRecord{.logNumber = 2, .day = 2, .answererId = "bob",
                   .transfers = {Transfer{noonOf(2), 9, "support/", "Support", "CAROL", "Carol", "192.0.2.9"}}},
        CallRecord{.logNumber = 3, .day = 2, .keep = 0, .answererId = "bob"},
        CallRecord{.logNumber = 4, .day = 2, .callerId = "dave", .targetId = "support/", .targetName = "Support",
                   .answererId = "bob"},
    });
    const FilterCase& c = GetParam();
    // An empty viewer means the operator, who sees every call.
    const std::string cookie = c.viewer.empty() ? space.operatorCookie() : staffCookie(c.viewer);
    const std::string page = search("sday=1&eday=31&" + c.filters, cookie);
    // A search with no rows shows the element with id notfound instead of an empty list.
    if (c.listed.empty()) {
        EXPECT_NE(page.find("id=\"notfound\""), std::string::npos) << page;
    } else {
        EXPECT_EQ(listedCalls(page), c.listed) << page;
    }
}

// Staff see calls they answered or were moved on to; userid matches caller, answerer, transfer
// user or group id (support/ hits calls 2 and 4); with a staff viewer both limits must hold, so
// carol asking for dave finds nothing; saved=1 drops call 3, which kept no log.
INSTANTIATE_TEST_SUITE_P(
    Table, Filters,
    ::testing::Values(FilterCase{"operator_sees_all", "", "", {1, 2, 3, 4}},
                      FilterCase{"answerer_and_transfer_user", "carol", "", {1, 2}},
                      FilterCase{"other_staff_member", "bob", "", {2, 3, 4}},
                      FilterCase{"userid_filter", "", "userid=dave", {4}},
                      FilterCase{"userid_ignores_case", "", "userid=Carol", {1, 2}},
                      FilterCase{"group_id_is_held", "", "userid=support/", {2, 4}},
                      FilterCase{"userid_and_staff_id_both", "bob", "userid=dave", {4}},
                      FilterCase{"userid_outside_staff_calls", "carol", "userid=dave", {}},
                      FilterCase{"saved_only", "", "saved=1", {1, 2, 4}},
                      FilterCase{"saved_zero", "", "saved=0", {1, 2, 3, 4}}),
    [](const auto& info) { return info.param.name; });

// --- the result list --------------------------------------------------------------

TEST_F(AnnalsTest, RowsShowTheIconOfTheReceiverAndItsName) {
    // The target ids ending in '/' and '@' here are expected to get the group and party icons;
    // call 4 has no caller and no answerer.
    writeIndex({
        CallRecord{.logNumber = 1, .day = 2, .answererName = "Carol C"},
        CallRecord{.logNumber = 2, .day = 2, .targetId = "support/", .targetName = "Support desk"},
        CallRecord{.logNumber = 3, .day = 2, .keep = 0, .targetId = "lobby@", .targetName = "Lobby"},
        CallRecord{.logNumber = 4, .day = 2, .callerId = "", .answererId = "", .answererName = ""},
    });
    const std::string page = search("sday=1&eday=31", space.operatorCookie());
    EXPECT_NE(page.find("<img src=\"user.gif\" width=\"16\" height=\"16\" alt=\"Carol C\""), std::string::npos) << page;
    EXPECT_NE(page.find("<img src=\"group.gif\" width=\"16\" height=\"16\" alt=\"Support desk\""), std::string::npos);
    EXPECT_NE(page.find("<img src=\"party.gif\" width=\"16\" height=\"16\" alt=\"Lobby\""), std::string::npos);
    EXPECT_NE(page.find("<td>Support desk</td>"), std::string::npos);  // the group's name receives
    EXPECT_NE(page.find("<a href=\"annals.cgi?command=prof&amp;id=carol\" target=\"mainFrame\">carol</a>"),
              std::string::npos);
    // Call 4's empty caller and answerer give two adjacent cells holding the full-width blank.
    EXPECT_NE(page.find("<td>" + kFullWidthBlank + "</td><td>" + kFullWidthBlank + "</td>"), std::string::npos);
    // The time of a kept call leads to its chat log; call 3 kept none.
    EXPECT_NE(page.find("command=log&amp;year=2024&amp;month=05&amp;id=1\""), std::string::npos);
    EXPECT_EQ(page.find("command=log&amp;year=2024&amp;month=05&amp;id=3\""), std::string::npos);
    // Row times appear in the timeText form of the call's start.
    EXPECT_NE(page.find(timeText(noonOf(2))), std::string::npos);
}

TEST_F(AnnalsTest, TheEleventhCallOpensThe2ndPage) {
    std::vector<CallRecord> records;
    // Twenty-five calls with even log numbers written from 50 down to 2; pages hold ten rows in
    // ascending number, so page one lists 2 to 20.
    for (int number = 25; number >= 1; --number) records.push_back(CallRecord{.logNumber = number * 2, .day = 3});
    writeIndex(records);
    const std::string first = search("sday=1&eday=31&userid=&saved=0", space.operatorCookie());
    EXPECT_EQ(listedCalls(first), (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
    EXPECT_NE(first.find("id=\"count\">25<"), std::string::npos);
    EXPECT_NE(first.find("id=\"start\">1<"), std::string::npos);
    EXPECT_NE(first.find("id=\"end\">10<"), std::string::npos);
    EXPECT_EQ(first.find("前のページ"), std::string::npos);
    // The next-page link repeats every search value and carries page, count and the p values,
    // which each later page hands back unchanged with one more added.
    const std::string next = "annals.cgi?command=search&amp;year=2024&amp;month=05&amp;sday=1&amp;eday=31&amp;"
                             "userid=&amp;saved=0&amp;page=1&amp;count=25&amp;p0=2&amp;p1=21\"";
    EXPECT_NE(first.find("<a href=\"" + next + ">次のページ</a>"), std::string::npos) << first;

    // Following that link: rows 11 to 20 starting at log number 22, with links both back (page=0)
    // and on (page=2) carrying p0, p1 and p2.
    const std::string second = search("sday=1&eday=31&userid=&saved=0&page=1&count=25&p0=2&p1=21",
                                      space.operatorCookie());
    EXPECT_EQ(listedCalls(second).front(), 22);
    EXPECT_NE(second.find("id=\"start\">11<"), std::string::npos) << second;
    EXPECT_NE(second.find("id=\"end\">20<"), std::string::npos);
    EXPECT_NE(second.find("page=0&amp;count=25&amp;p0=2&amp;p1=22&amp;p2=41\">前のページ</a>"), std::string::npos)
        << second;
    EXPECT_NE(second.find("page=2&amp;count=25&amp;p0=2&amp;p1=22&amp;p2=41\">次のページ</a>"), std::string::npos);

    // The third page holds the last five calls and offers no next link.
    const std::string last = search("sday=1&eday=31&page=2&count=25&p0=2&p1=22&p2=41", space.operatorCookie());
    EXPECT_EQ(listedCalls(last), (std::vector<int>{42, 44, 46, 48, 50}));
    EXPECT_EQ(last.find("次のページ"), std::string::npos);
}

struct PagingCase {
    std::string name;
    std::string paging;
    int firstListed;
    std::string start;
};

std::ostream& operator<<(std::ostream& out, const PagingCase& c) { return out << c.name; }

class PagingBounds : public AnnalsTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(PagingBounds, OutOfRangeOrMalformedValuesStayWithinTheRecords) {
    std::vector<CallRecord> records;
    // Twenty-five calls with log numbers 1 to 25 in ascending order, all on day 3.
    for (int number = 1; number <= 25; ++number) records.push_back(CallRecord{.logNumber = number, .day = 3});
    writeIndex(records);
    const PagingCase& c = GetParam();
    const std::string page = search("sday=1&eday=31&" + c.paging, space.operatorCookie());
    // Whatever paging values arrive, the page must still list rows and show the full count of 25.
    ASSERT_FALSE(listedCalls(page).empty()) << page;
    EXPECT_EQ(listedCalls(page).front(), c.firstListed) << page;
    EXPECT_NE(page.find("id=\"start\">" + c.start + "<"), std::string::npos) << page;
    EXPECT_NE(page.find("id=\"count\">25<"), std::string::npos);
}

// Each case gives the first log number listed and the start number shown: a page far past the end
// or a huge count lands on the third page, while non-decimal or negative values fall back as the
// table shows.
INSTANTIATE_TEST_SUITE_P(
    Table, PagingBounds,
    ::testing::Values(PagingCase{"page_beyond_the_count", "page=999999999999&p2=21", 21, "21"},
                      PagingCase{"page_not_decimal", "page=x1&p0=5", 5, "1"},
                      PagingCase{"page_negative", "page=-3", 1, "1"},
                      PagingCase{"start_not_decimal", "page=1&p1=abc", 1, "11"},
                      PagingCase{"count_beyond_the_records", "count=1000000000&page=50000000", 1, "21"}),
    [](const auto& info) { return info.param.name; });

// --- reading a call -------------------------------------------------------------

TEST_F(AnnalsTest, TwelveSendersTakeTenColoursThenRed) {
    writeIndex({CallRecord{.logNumber = 8, .day = 1}});
    // Twelve senders after a message with no sender, then user0 again.
    std::string lines = messageLine(1, "", "welcome");  // the system's: the first free colour, kept by nobody
    for (int sender = 0; sender < 12; ++sender) lines += messageLine(sender + 2, "user" + std::to_string(sender), "hi");
    lines += messageLine(14, "user0", "again");
    writeChatLog(8, lines);
    const std::string page = asOperator("command=log&" + kMonthQuery + "&id=8").body;
    // user0 gets the same first colour the sender-less line showed, users 1 to 9 the next nine,
    // and users 10 and 11 both get #FF0000.
    const std::vector<std::string> colours = {"#0000FF", "#FF0000", "#008000", "#808000", "#000000", "#800080",
                                              "#008080", "#FF8000", "#FF0080", "#808080", "#FF0000", "#FF0000"};
    EXPECT_NE(page.find("style=\"color:#0000FF\"></b> <span class=\"text\">welcome"), std::string::npos) << page;
    for (int sender = 0; sender < 12; ++sender) {
        const std::string expected =
            "style=\"color:" + colours[sender] + "\">user" + std::to_string(sender) + "</b> <span class=\"text\">hi";
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    }
    // A sender who writes again keeps the colour given on their first message.
    EXPECT_NE(page.find("style=\"color:#0000FF\">user0</b> <span class=\"text\">again"), std::string::npos);
}

TEST_F(AnnalsTest, ValuesAreShownAsTextNeverAsMarkup) {
    // Names, subject and chat texts carrying markup, quotes, '%', '?' and '$'.
    writeIndex({CallRecord{.logNumber = 5, .day = 1, .callerName = "<b>x</b>",
                           .subject = "<script>alert(1)</script> 50% off? $loghref \"q\"",
                           .answererName = "\"><img src=x onerror=alert(2)>"}});
    writeChatLog(5, messageLine(1, "alice", "<img src=x onerror=alert(3)>") +
                        messageLine(2, "<i>bob</i>", "a & b"));
    const std::string list = search("sday=1&eday=31", space.operatorCookie());
    const std::string details = asOperator("command=info&" + kMonthQuery + "&id=5").body;
    const std::string log = asOperator("command=log&" + kMonthQuery + "&id=5").body;
    // None of the three pages may carry these values as live tags.
    for (const std::string* page : {&list, &details, &log}) {
        EXPECT_EQ(page->find("<script>"), std::string::npos) << *page;
        EXPECT_EQ(page->find("<img src=x"), std::string::npos) << *page;
        EXPECT_EQ(page->find("<i>"), std::string::npos) << *page;
    }
    // Angle brackets and quotes become entities and '$' becomes &#36;, while '%' and '?' stay as
    // typed.
    EXPECT_NE(list.find("&lt;script&gt;alert(1)&lt;/script&gt; 50% off? &#36;loghref &quot;q&quot;"), std::string::npos)
        << list;
    EXPECT_NE(details.find("&lt;script&gt;alert(1)&lt;/script&gt; 50% off? &#36;loghref"), std::string::npos);
    EXPECT_NE(details.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(log.find("&lt;img src=x onerror=alert(3)&gt;"), std::string::npos);
    EXPECT_NE(log.find("&lt;i&gt;bob&lt;/i&gt;"), std::string::npos);
    EXPECT_NE(log.find("a &amp; b"), std::string::npos);
}

TEST_F(AnnalsTest, DetailsShowTheCallAndItsTransfers) {
    writeIndex({CallRecord{.logNumber = 30, .day = 1}});  // the same number later in the file: the first counts
    CallRecord call{.logNumber = 30, .day = 9, .callerId = "dave", .callerName = "Dave", .subject = "50% and ?",
                    .targetId = "support/", .targetName = "Support", .answererId = "bob", .answererName = "Bob"};
    call.transfers = {Transfer{noonOf(9, 12, 5), 31, "support/", "Support", "carol", "Carol", "192.0.2.7"},
                      Transfer{noonOf(9, 12, 9), 32, "", "", "erin", "Erin", "192.0.2.8"}};
    // Truncating rewrites the index so the day-9 record comes first and a day-1 record with the
    // same log number follows; the details must show day 9's times, so the first line with a
    // number wins.
    std::ofstream(monthFolder() + "Annals.log", std::ios::binary | std::ios::trunc) << call.line()
                                                                                     << CallRecord{.logNumber = 30, .day = 1}.line();
    const std::string page = asOperator("command=info&" + kMonthQuery + "&id=30").body;
    EXPECT_NE(page.find("id=\"id\">30<"), std::string::npos) << page;
    EXPECT_NE(page.find("id=\"start\">" + timeText(call.created()) + "<"), std::string::npos);
    EXPECT_NE(page.find("id=\"end\">" + timeText(call.ended()) + "<"), std::string::npos);
    EXPECT_NE(page.find("id=\"subject\">50% and ?<"), std::string::npos);
    EXPECT_NE(page.find("id=\"caller\">dave<"), std::string::npos);
    EXPECT_NE(page.find("id=\"group\">Support<"), std::string::npos);
    EXPECT_NE(page.find("id=\"answerer\">bob<"), std::string::npos);
    // Transfer rows are numbered from 1; the second transfer has no group, so its group cell holds
    // the full-width blank.
    EXPECT_NE(page.find("<td>1</td><td>" + timeText(noonOf(9, 12, 5)) +
                        "</td><td>31</td><td>Support</td><td>carol</td><td>Carol</td><td>192.0.2.7</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<td>2</td><td>" + timeText(noonOf(9, 12, 9)) + "</td><td>32</td><td>" + kFullWidthBlank +
                        "</td><td>erin</td><td>Erin</td><td>192.0.2.8</td>"),
              std::string::npos);
    // The third slot holds no transfer, yet its row is shown with six blank cells after its
    // number.
    const std::string blanks = "<td>3</td>" + [&] {
        std::string cells;
        for (int i = 0; i < 6; ++i) cells += "<td>" + kFullWidthBlank + "</td>";
        return cells;
    }();
    EXPECT_NE(page.find(blanks), std::string::npos);
    // In the result list the subject also appears as typed, '%' and '?' included.
    EXPECT_NE(search("sday=1&eday=31", space.operatorCookie()).find("<td class=\"subject\">50% and ?</td>"),
              std::string::npos);
}

struct RecordAccessCase {
    std::string name;
    std::string viewer;  // "" operator
    std::string command;
    int id;
    bool shown;
};

std::ostream& operator<<(std::ostream& out, const RecordAccessCase& c) { return out << c.name; }

class RecordAccess : public AnnalsTest, public ::testing::WithParamInterface<RecordAccessCase> {};

// Call 1: carol answered; call 2: bob answered. Both kept their chat logs.
TEST_P(RecordAccess, StaffReadOnlyTheirOwnCalls) {
    // Both calls kept their logs, so a missing body can come only from the access rule or an
    // unknown number.
    writeIndex({CallRecord{.logNumber = 1, .day = 1, .answererId = "carol"},
                CallRecord{.logNumber = 2, .day = 1, .answererId = "bob"}});
    writeChatLog(1, messageLine(1, "alice", "first call"));
    writeChatLog(2, messageLine(1, "alice", "second call"));
    const RecordAccessCase& c = GetParam();
    const std::string parameters = "command=" + c.command + "&" + kMonthQuery + "&id=" + std::to_string(c.id);
    const CgiAnswer answer = c.viewer.empty() ? asOperator(parameters) : asStaff(c.viewer, parameters);
    ASSERT_FALSE(answer.headerLines.empty());
    // A refused or unknown record still sends headers but an empty body.
    EXPECT_EQ(answer.body.empty(), !c.shown) << answer.output;
}

// carol may read only call 1, which she answered; log number 3 is in no record, so even the
// operator gets nothing.
INSTANTIATE_TEST_SUITE_P(Table, RecordAccess,
                         ::testing::Values(RecordAccessCase{"operator_log", "", "log", 2, true},
                                           RecordAccessCase{"operator_info", "", "info", 2, true},
                                           RecordAccessCase{"own_log", "carol", "log", 1, true},
                                           RecordAccessCase{"own_info", "carol", "info", 1, true},
                                           RecordAccessCase{"other_log", "carol", "log", 2, false},
                                           RecordAccessCase{"other_info", "carol", "info", 2, false},
                                           RecordAccessCase{"missing_log", "", "log", 3, false},
                                           RecordAccessCase{"missing_info", "", "info", 3, false}),
                         [](const auto& info) { return info.param.name; });

// --- malformed requests read nothing ---------------------------------------------

struct MalformedCase {
    std::string name;
    std::string parameters;
};

std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.name; }

class MalformedRequests : public AnnalsTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedRequests, ShowOnlyTheHeader) {
    writeIndex({CallRecord{.logNumber = 1, .day = 1}});
    writeChatLog(1, messageLine(1, "alice", "hello"));
    // A Log/x folder with an index is made so that a year value leading into it would find a
    // record; every case here still expects no body.
    fs::create_directories(space.path("Log/x"));
    std::ofstream(space.path("Log/x/Annals.log"), std::ios::binary) << CallRecord{}.line();
    const CgiAnswer answer = asOperator(GetParam().parameters);
    // Exactly one header line, the HTML content type in Shift_JIS.
    EXPECT_EQ(answer.headerLines, std::vector<std::string>{"Content-type: text/html; charset=Shift_JIS"});
    EXPECT_EQ(answer.body, "") << answer.output;
}

// The year must be four digits and the month two; ids must be decimal and not negative; ids and
// userids with '/' or '..' are refused, also when sent percent-encoded.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedRequests,
    ::testing::Values(MalformedCase{"year_climbing_out", "command=search&year=../Log/x&month=05&sday=1&eday=31"},
                      MalformedCase{"year_short", "command=search&year=224&month=05&sday=1&eday=31"},
                      MalformedCase{"month_long", "command=log&year=2024&month=005&id=1"},
                      MalformedCase{"month_path", "command=info&year=2024&month=/5&id=1"},
                      MalformedCase{"log_id_not_decimal", "command=log&year=2024&month=05&id=1x"},
                      MalformedCase{"log_id_negative", "command=log&year=2024&month=05&id=-1"},
                      MalformedCase{"info_id_missing", "command=info&year=2024&month=05"},
                      MalformedCase{"prof_without_id", "command=prof"},
                      MalformedCase{"prof_id_path", "command=prof&id=../carol"},
                      MalformedCase{"userid_path", "command=search&year=2024&month=05&userid=a/b"},
                      MalformedCase{"frame_userid_path", "userid=..%2F"}),
    [](const auto& info) { return info.param.name; });

// --- profiles -------------------------------------------------------------------

TEST_F(AnnalsTest, AProfileWithoutAFileShowsEmptyTextsAndEverythingPublic) {
    // A user with no profile file shows the id, empty texts, and all eleven items marked open.
    const std::string page = asOperator("command=prof&id=nobody").body;
    EXPECT_NE(page.find("id=\"userid\">nobody<"), std::string::npos) << page;
    EXPECT_NE(page.find("id=\"handle\"><"), std::string::npos);
    EXPECT_NE(page.find("id=\"sex\"><"), std::string::npos);
    EXPECT_NE(page.find("id=\"area\"><"), std::string::npos);
    EXPECT_EQ(occurrences(page, "<td class=\"open\">公開</td>"), 11u);
    EXPECT_EQ(page.find("非公開"), std::string::npos);
}

TEST_F(AnnalsTest, AProfileShowsTheUsersProperties) {
    // carol's properties come from the profile the work space provides.
    const std::string page = asOperator("command=prof&id=carol").body;
    EXPECT_NE(page.find("id=\"handle\">Carol<"), std::string::npos) << page;
    EXPECT_NE(page.find("id=\"sex\">女性<"), std::string::npos);
    EXPECT_NE(page.find("id=\"area\">東京都<"), std::string::npos);
    EXPECT_NE(page.find("id=\"email\">carol@example.com<"), std::string::npos);
}

// --- CSV ------------------------------------------------------------------------

TEST_F(AnnalsTest, CsvWritesEveryFieldWithTimesAndQuotedTexts) {
    // Texts starting with '=', '-' or '@' and texts holding quotes or commas.
    CallRecord call{.logNumber = 3, .day = 4, .callerName = "Al \"the\" caller", .subject = "a, b",
                    .targetId = "support/", .targetName = "=HYPERLINK(\"x\")", .answererName = "-1+2"};
    call.transfers = {Transfer{noonOf(4, 13), 9, "support/", "@Support", "carol", "Carol", "192.0.2.7"}};
    writeIndex({call, CallRecord{.logNumber = 4, .day = 4, .keep = 0}});
    const CgiAnswer all = asOperator("command=csv&" + kMonthQuery + "&sday=1&eday=31");
    EXPECT_EQ(all.headerLines, std::vector<std::string>{"Content-type: text/plain; charset=Shift_JIS"});
    // Times are written in timeText form, ids bare, names quoted with inner quotes doubled, and
    // texts starting with '=', '-' or '@' get a leading apostrophe inside the quotes.
    std::string expected = "3," + timeText(call.created()) + "," + timeText(call.ended()) + ",1," +
                           timeText(call.ended() + 86400) + ",,,,,,alice,0,\"Al \"\"the\"\" caller\",\"a, b\",192.0.2.1,,,,,,"
                           "support/,\"'=HYPERLINK(\"\"x\"\")\",carol,\"'-1+2\",192.0.2.2,,,,,," +
                           timeText(noonOf(4, 13)) + ",9,support/,\"'@Support\",carol,\"Carol\",192.0.2.7,,,,";
    // The four unused transfer slots still write their two name fields as empty quoted texts.
    for (int i = 0; i < 4; ++i) expected += ",,,\"\",,\"\",,,,,";  // names stay quoted texts
    EXPECT_EQ(all.body.substr(0, all.body.find('\n')), expected);
    // Two records give two line breaks; saved=1 keeps only call 3, which was kept.
    EXPECT_EQ(occurrences(all.body, "\n"), 2u);

    const std::string saved = asOperator("command=csv&" + kMonthQuery + "&sday=1&eday=31&saved=1").body;
    EXPECT_EQ(occurrences(saved, "\n"), 1u);
    EXPECT_TRUE(saved.starts_with("3,")) << saved;
    // A staff viewer gets no CSV, and a month with no folder gives an empty body.
    EXPECT_EQ(asStaff("bob", "command=csv&" + kMonthQuery + "&sday=1&eday=31").body, "");
    EXPECT_EQ(asOperator("command=csv&year=2024&month=06&sday=1&eday=31").body, "");
}

} // namespace
} // namespace nalo::cgitest
