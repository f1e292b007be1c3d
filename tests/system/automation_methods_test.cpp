// Every method of the automation API over HTTP, against a work space the test writes.
#include "automation_fixture.h"

#include <gtest/gtest.h>

#include <regex>

namespace nalo::systest {
namespace {

using nlohmann::json;

// What a result depends on besides the endpoint: marked so that the expectations are
// easy to find when that part changes.
enum class Needs { Endpoint, Kernel, Relay };

struct Row {
    const char* method;
    json arguments;
    json expected;            // the exact result, unless `pattern` is given
    std::string pattern = {}; // a text result that contains a match of this
    Needs needs = Needs::Endpoint;
};

class AutomationMethodsTest : public AutomationTest {
protected:
    AutomationMethodsTest() {
        directory.addGroup("help", {{"UserName", "Help Desk"}}, {"bob", "carol"})
            .addParty("lobby", {{"UserName", "Lobby"}})
            .addUser("gone", "gone");
    }

    void check(HttpClient& http, const Row& row) {
        SCOPED_TRACE(std::string(row.method) + " " + row.arguments.dump());
        const json result = http.result(row.method, row.arguments);
        if (row.pattern.empty()) {
            EXPECT_EQ(result, row.expected);
        } else {
            ASSERT_TRUE(result.is_string()) << result.dump();
            EXPECT_TRUE(std::regex_search(result.get<std::string>(), std::regex(row.pattern))) << result.dump();
        }
    }
};

TEST_F(AutomationMethodsTest, EveryMethodAnswersWithItsResult) {
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    LineClient alice = loggedIn("alice");
    HttpClient http = client();

    const std::string seed = "newbie@example.com";
    const json keyResult = http.result("GetVeskKey", {{"UserID", "newbie"}, {"EMail", seed}});
    const std::string key = keyResult.is_string() ? keyResult.get<std::string>() : "";
    const json alicePosition =
        http.result("GetLogonUserSearchPos", {{"nPos", 1}, {"nSex", 100}, {"nAge", 100}, {"nArea", 0}, {"nMust", 1}});
    ASSERT_TRUE(alicePosition.is_number());
    const std::string fetched = "http://127.0.0.1:" + std::to_string(automationPort()) + "/metrics";

    const Row rows[] = {
        {"SendBCM", {{"level", 0}, {"UserID", "bob"}, {"title", "T"}, {"msg", "hi"}}, "0"},
        {"GetStateMessage", {{"UserID", "bob"}}, ""},
        {"GetStateCode", {{"UserID", "alice"}}, "1", {}, Needs::Kernel},
        {"GetStateCode", {{"UserID", "bob"}}, "0", {}, Needs::Kernel},
        {"SendCommand", {{"key", ""}, {"cmd", ""}, {"ip", "127.0.0.1"}}, {}, "^\\+OK Welcome", Needs::Relay},
        {"GetPartyPeoples", {{"PartyId", "lobby@"}}, 0},
        {"GetPartyName", {{"PartyId", "lobby@"}}, "Lobby", {}, Needs::Kernel},
        {"IsGroupMember", {{"GroupId", "help/"}, {"UserID", "dave"}}, 0},
        {"SetGroupMember", {{"GroupId", "help/"}, {"UserID", "dave"}, {"state", 1}}, 1, {}, Needs::Kernel},
        {"IsGroupMember", {{"GroupId", "help/"}, {"UserID", "dave"}}, 1, {}, Needs::Kernel},
        {"IsGroupStaff", {{"GroupId", "help/"}, {"UserID", "bob"}}, 1, {}, Needs::Kernel},
        {"SetGroupStaff", {{"GroupId", "help/"}, {"UserID", "erin"}, {"state", "1"}}, 1, {}, Needs::Kernel},
        {"GetGroupName", {{"GroupId", "help/"}}, "Help Desk", {}, Needs::Kernel},
        {"GetGroupMemberPeoples", {{"GroupId", "help/"}}, 1, {}, Needs::Kernel},
        {"GetGroupStaffPeoples", {{"GroupId", "help/"}}, 3, {}, Needs::Kernel},
        {"Authentication", {{"UserID", "alice"}, {"Passwd", "ALICE"}}, 1, {}, Needs::Kernel},
        {"Authentication", {{"UserID", "alice"}, {"Passwd", "bob"}}, 0},
        {"GetProfile", {{"UserID", "alice"}, {"Item", "UserHandleName"}}, "Alice A", {}, Needs::Kernel},
        {"GetProfile", {{"UserID", "alice"}, {"Item", "userpassword"}}, "alice", {}, Needs::Kernel},
        {"SetProfile", {{"UserID", "bob"}, {"Item", "UserHandleName"}, {"Value", "漢字 Bob"}}, 0},
        {"GetProfile", {{"UserID", "bob"}, {"Item", "UserHandleName"}}, "漢字 Bob", {}, Needs::Kernel},
        {"IsValidKey", {{"UserID", "newbie"}, {"EMail", seed}, {"key", key}}, 1, {}, Needs::Kernel},
        {"Registration",
         {{"UserID", "newbie"}, {"Passwd1", "pw1"}, {"Passwd2", "pw1"}, {"EMail", seed}, {"key", key}}, 0, {},
         Needs::Kernel},
        {"IsRegistration", {{"UserID", "newbie"}}, 1, {}, Needs::Kernel},
        {"IsRegistration", {{"UserID", "nobody"}}, 0},
        {"Unregistration", {{"UserID", "gone"}, {"Passwd", "gone"}}, 0, {}, Needs::Kernel},
        {"IsRegistration", {{"UserID", "gone"}}, 0},
        {"GetLogonUserSearchID", {{"nPos", alicePosition}}, "alice", {}, Needs::Kernel},
        {"GetLogonUserSearchExPos", {{"nPos", 1}, {"nItem", 3}, {"strText", "ALICE"}}, alicePosition},
        {"GetLogonUserSearchExPos", {{"nPos", "1"}, {"nItem", 1}, {"strText", "no such name"}}, 0},
        {"GetWebChatUserID", json::object(), {}, "^[0-9a-f]{12}-[0-9a-f]{4}$", Needs::Relay},
        {"LoginWebChat", {{"UserID", "visitor"}, {"Passwd", ""}, {"UserIP", "127.0.0.1"}}, {},
         "^[0-9]+-[0-9A-Fa-f]{16}$", Needs::Relay},
        {"GetClientInfo", {{"UserID", "alice"}, {"key", "CON"}}, ""},
        {"GetConnectionKey", {{"UserID", "alice"}}, ""},
        {"AddFriendsList", {{"AddUserID", "bob"}, {"UserID", "alice"}}, 1, {}, Needs::Kernel},
        {"DelFriendsList", {{"DelUserID", "bob"}, {"UserID", "alice"}}, 1, {}, Needs::Kernel},
        {"HTTP_GetRequest", {{"strURL", fetched}}, {}, "nalotalk_automation_requests_total", Needs::Relay},
    };
    for (const Row& row : rows) check(http, row);

    EXPECT_GT(alicePosition.get<int>(), 0);  // needs the kernel's searches
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9A-F]{16}"))) << key;  // needs the kernel's keys
    // The owner's session sees both changes of its list (needs the kernel's contact codes).
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(alice.readLine().substr(0, 5), "#adu ");
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(alice.readLine().substr(0, 5), "#dlu ");
}

// Needs the relay sessions: the endpoint hands SendCommand's queued output back as text.
TEST_F(AutomationMethodsTest, ARelaySessionIsDrivenBySendCommand) {
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    HttpClient http = client();
    const json created = http.result("SendCommand", {{"key", ""}, {"cmd", ""}, {"ip", "127.0.0.1"}});
    ASSERT_TRUE(created.is_string());
    const json keyOf = http.result("LoginWebChat", {{"UserID", "alice"}, {"Passwd", "alice"}, {"UserIP", "::1"}});
    ASSERT_TRUE(keyOf.is_string());
    const std::string key = keyOf.get<std::string>();
    EXPECT_EQ(http.result("GetConnectionKey", {{"UserID", "alice"}}), json(key));
    EXPECT_EQ(http.result("SendCommand", {{"key", key}, {"cmd", "rc 0"}, {"ip", "::1"}}), json("+OK\r\n"));
    EXPECT_EQ(http.result("SendCommand", {{"key", key}, {"cmd", "quit"}, {"ip", "::1"}}),
              json("+OK Bye NALO Talk Server.\r\n"));
    EXPECT_EQ(http.result("SendCommand", {{"key", key}, {"cmd", ""}, {"ip", "::1"}}), json("#close\r\n"));
}

} // namespace
} // namespace nalo::systest
