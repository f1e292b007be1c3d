// The searches among the logged-on users that web pages run through the automation
// functions: by sex, age and area, by item, and the id at a position. Today is fixed,
// so that ages and birthdays are known.
#include "Platform/clock.h"
#include "automation_kernel.h"

#include <ctime>
#include <map>
#include <string>

using namespace nalo::kernel::testing;

namespace {

// The first line that every list file written here begins with; the entries follow it, one to a
// line.
constexpr const char* kHeader = ";;;;;;;;;;;;;;;;;;;;\r\n";

// Builds the fixed now of these tests in local time. tm_year counts from 1900 and tm_mon from 0,
// so 5 is the sixth month. A tm_isdst of -1 lets mktime work out daylight saving, and midday keeps
// an hour's shift from moving the day.
std::time_t middayOf15June2024() {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 5;
    local.tm_mday = 15;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

class UserSearch : public AutomationKernel {
protected:
    void prepare() override {
        // The manual clock goes in before the kernel starts, so every age the kernel works out is
        // measured against the fixed day.
        nalo::platform::clock::install(&clock);
        writeUsers({"ann", "ben", "cat", "dan", "eve", "fay"});
        // 59: the birthday is tomorrow.
        property("ann", "UserName=Ann Archer\r\nUserSex=1\r\nUserBirthYear=1964\r\nUserBirthMonth=6\r\n"
                        "UserBirthDay=16\r\nUserArea=13Tokyo\r\n");
        // 64: the birthday is today.
        property("ben", "UserName=Ben Baker\r\nUserSex=2\r\nUserBirthYear=1960\r\nUserBirthMonth=6\r\n"
                        "UserBirthDay=15\r\nUserArea=27\r\n");
        // UserSexOpen=0 hides the sex, so a search by sex finds cat only with must set. Her area
        // 01 is what an area of 1 finds.
        property("cat", "UserHandleName=Kat\r\nUserSex=1\r\nUserSexOpen=0\r\nUserBirthYear=1994\r\n"
                        "UserBirthMonth=1\r\nUserBirthDay=1\r\nUserArea=01\r\n");
        // UserNotHitFinder=1 keeps dan, who is 33 and has no area, out of the searches unless must
        // is set.
        property("dan", "UserNotHitFinder=1\r\nUserSex=2\r\nUserBirthYear=1990\r\nUserBirthMonth=12\r\n"
                        "UserBirthDay=31\r\n");
        // eve hides sex, birth date and area, so filters on those reach her only with must.
        property("eve", "UserProfile=likes tea\r\nUserSex=1\r\nUserBirthYear=1970\r\nUserSexOpen=0\r\n"
                        "UserBirthOpen=0\r\nUserAreaOpen=0\r\n");
        property("fay", "UserSex=1\r\n");
        // One group, help, with cat as its only staff, and one party, lobby; ByItem puts calls
        // through both.
        writeProfileFile("Group/Groupinfo.ini", std::string(kHeader) + "help\r\n");
        writeProfileFile("Group/help/Property.ini", "[UserInfo]\r\nUserName=Help\r\n");
        writeProfileFile("Group/help/Member.ini", kHeader);
        writeProfileFile("Group/help/Staff.ini", std::string(kHeader) + "cat\r\n");
        writeProfileFile("Party/PartyInfo.ini", std::string(kHeader) + "lobby\r\n");
        writeProfileFile("Party/lobby/Property.ini", "[UserInfo]\r\nUserName=Lobby\r\n");
        writeProfileFile("Party/lobby/Member.ini", kHeader);
    }
    void SetUp() override {
        AutomationKernel::SetUp();
        // Logs the users in in this order and keeps each session key; positionOf reads the
        // position from the number the key starts with.
        for (const char* id : {"ann", "ben", "cat", "dan", "eve", "fay"}) positions[id] = positionOf(keys[id] = logIn(id));
        // State 2 with a text makes fay away, which the cases show counts as not on line.
        poll(keys["fay"], "state 2,away");
    }
    void TearDown() override {
        // The kernel goes down before the clock is taken out, so nothing reads the clock after it
        // is gone.
        AutomationKernel::TearDown();
        nalo::platform::clock::install(nullptr);
    }

    void property(const std::string& id, const std::string& lines) const {
        writeProfileFile("User/" + id + "/Property.ini", "[UserInfo]\r\n" + lines);
    }
    // The name of the user at a position, or "none" for 0.
    std::string at(int position) const {
        // Maps a search result back to the user logged in at that position. A result of 0 means no
        // match, and any other unknown position is spelled out so that a failed expectation shows
        // the number.
        for (const auto& [id, p] : positions)
            if (p == position) return id;
        return position == 0 ? "none" : "position " + std::to_string(position);
    }

    // Installed by pointer in prepare, so it must outlive the kernel; as a fixture member it lives
    // on until after TearDown has taken it out.
    nalo::platform::ManualClock clock{5000, middayOf15June2024()};
    std::map<std::string, std::string> keys;
    std::map<std::string, int> positions;
};

// The words are start, sex, age, area and must, and 100 for sex or age or 0 for area leaves that
// filter open, as the anybody cases show. The answer is the first fitting position from start on,
// so starting one past a found user steps to the next. Ann is 59 because her birthday is tomorrow,
// so age 60 skips her and finds ben at 64.
TEST_F(UserSearch, BySexAgeAndArea) {
    auto& p = positions;
    struct Case {
        const char* what;
        int start, sex, age, area, must;
        std::string found;
    } cases[] = {
        {"anybody, shown or not", 1, 100, 100, 0, 1, "ann"},
        {"anybody after the first", p["ann"] + 1, 100, 100, 0, 1, "ben"},
        {"a start below 1 counts as 1", -3, 100, 100, 0, 1, "ann"},
        {"must finds who hides from the finder", p["dan"], 100, 100, 0, 1, "dan"},
        {"must finds who hides everything", p["eve"], 100, 100, 0, 1, "eve"},
        {"hidden from the finder or hiding everything", p["dan"], 100, 100, 0, 0, "none"},
        {"away is not on line", p["fay"], 100, 100, 0, 1, "none"},
        {"age 50 finds the fifties", 1, 100, 50, 0, 0, "ann"},
        {"age 50 finds the sixties too", p["ann"] + 1, 100, 50, 0, 0, "ben"},
        {"the birthday of the year still to come", 1, 100, 60, 0, 0, "ben"},
        {"the thirties", 1, 100, 30, 0, 0, "cat"},
        {"the thirties, shown", p["cat"] + 1, 100, 30, 0, 0, "none"},
        {"the thirties, hidden from the finder", p["cat"] + 1, 100, 30, 0, 1, "dan"},
        {"a hidden birth date", p["ben"] + 1, 100, 50, 0, 0, "none"},
        {"a hidden birth date, must", p["ben"] + 1, 100, 50, 0, 1, "eve"},
        {"sex", 1, 1, 100, 0, 0, "ann"},
        {"a hidden sex", p["ann"] + 1, 1, 100, 0, 0, "none"},
        {"a hidden sex, must", p["ann"] + 1, 1, 100, 0, 1, "cat"},
        {"area from the first two bytes", 1, 100, 100, 13, 0, "ann"},
        {"another area", 1, 100, 100, 27, 0, "ben"},
        {"an area with a leading zero", 1, 100, 100, 1, 0, "cat"},
        {"an area nobody is in", 1, 100, 100, 3, 0, "none"},
        {"everything at once", 1, 2, 60, 27, 0, "ben"},
    };
    for (const Case& c : cases) {
        const Answer answer = call(152, {number(c.start), number(c.sex), number(c.age), number(c.area), number(c.must)});
        EXPECT_EQ(at(answer.result), c.found) << c.what;
    }
}

TEST_F(UserSearch, ByItem) {
    // Ann calls ben, who answers with ata 1; dan calls the group help, and cat answers with ata 2;
    // eve calls the party lobby.
    poll(keys["ann"], "call ben,hi,");
    poll(keys["ben"], "ata 1");
    poll(keys["dan"], "call help/,hi,");
    poll(keys["cat"], "ata 2");
    poll(keys["eve"], "call lobby@,,");
    // The party count, asked in upper case, confirms that eve's call is in place before the cases
    // run.
    EXPECT_EQ(call(137, {text("LOBBY@")}).result, 1);
    auto& p = positions;
    struct Case {
        const char* what;
        int start, item;
        std::string text;
        std::string found;
    } cases[] = {
        {"anybody", 1, 0, "", "ann"},
        {"anybody after the first", p["ann"] + 1, 0, "", "ben"},
        {"away is not on line", p["fay"], 0, "", "none"},
        {"name", 1, 1, "Baker", "ben"},
        {"name, bytes as they are", 1, 1, "baker", "none"},
        {"handle name", 1, 2, "Kat", "cat"},
        {"id in any case", 1, 3, "DAN", "dan"},
        {"id whole", 1, 3, "da", "none"},
        {"profile", 1, 4, "tea", "eve"},
        {"no such item", 1, 5, "", "none"},
        {"no such item below the calls", 1, 99, "", "none"},
        {"above the calls", 1, 101, "", "none"},
        {"a negative item", 1, -1, "", "none"},
        {"in a call with a user", 1, 100, "BEN", "ann"},
        {"the user himself", p["ann"] + 1, 100, "ben", "ben"},
        {"in a call through a group", 1, 100, "help/", "cat"},
        {"the group's caller", p["cat"] + 1, 100, "HELP/", "dan"},
        {"in a party's call", 1, 100, "Lobby@", "eve"},
        {"in nobody's call", 1, 100, "fay", "none"},
    };
    for (const Case& c : cases) {
        // The words are start, item and text. The cases show item 1 matching the name byte for
        // byte, 2 the handle name, 3 the whole id in any case, 4 a word of the profile, and 100
        // anyone in a call with the given user, group or party; other items find nobody.
        const Answer answer = call(153, {number(c.start), number(c.item), text(c.text)});
        EXPECT_EQ(at(answer.result), c.found) << c.what;
    }
}

// Each position gives the id logged in there, with result 0. Positions of 0 or below read as the
// first, while the away user and an empty position give an empty text.
TEST_F(UserSearch, IdAtAPosition) {
    auto& p = positions;
    const struct {
        int position;
        std::string id;
    } cases[] = {
        {p["ann"], "ann"}, {0, "ann"}, {-4, "ann"}, {p["dan"], "dan"}, {p["eve"], "eve"}, {p["fay"], ""}, {999, ""},
    };
    for (const auto& c : cases) {
        const Answer answer = call(154, {number(c.position), out});
        EXPECT_EQ(answer.result, 0);
        EXPECT_EQ(answer.output, c.id) << c.position;
    }
}

} // namespace
