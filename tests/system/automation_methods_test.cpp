// Every method of the automation API over HTTP, against a work space the test writes.
#include "automation_fixture.h"
#include "command_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace nalo::systest {
namespace {

using nlohmann::json;

// Each row is one method call and what it must give. That is the exact JSON result, or, when
// pattern is set, a text result in which regex_search finds the pattern. The anchors in the
// patterns make these full matches.
struct Row {
    const char* method;
    json arguments;
    json expected;            // the exact result, unless `pattern` is given
    std::string pattern = {}; // a text result that contains a match of this
};

class AutomationMethodsTest : public AutomationTest {
protected:
    // Before any server start, the directory gets the group help with bob and carol, the party
    // lobby, and the user gone with the password gone.
    AutomationMethodsTest() {
        directory.addGroup("help", {{"UserName", "Help Desk"}}, {"bob", "carol"})
            .addParty("lobby", {{"UserName", "Lobby"}})
            .addUser("gone", "gone");
        workSpace.setSetting("SeverInfo", "AdminAnonymous", 1);
    }

    // Compares one row's result. The trace names the method and its arguments, so a failing row
    // can be found in the long table.
    void check(HttpClient& http, const Row& row) {
        SCOPED_TRACE(std::string(row.method) + " " + row.arguments.dump());
        const json result = http.result(row.method, row.arguments);
        if (row.pattern.empty()) {
            EXPECT_EQ(result, row.expected);
        } else {
            // A result that is not text ends this row's check, so no regex is run on it.
            ASSERT_TRUE(result.is_string()) << result.dump();
            EXPECT_TRUE(std::regex_search(result.get<std::string>(), std::regex(row.pattern))) << result.dump();
        }
    }
};

TEST_F(AutomationMethodsTest, EveryMethodAnswersWithItsResult) {
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    LineClient alice = loggedIn("alice");
    HttpClient http = client();

    // The same address asks for the registration key, then checks it and uses it, so the three
    // rows agree.
    const std::string seed = "newbie@example.com";
    const json keyResult = http.result("GetVeskKey", {{"UserID", "newbie"}, {"EMail", seed}});
    // A key that is not text becomes empty, so the table still runs and the check after it reports
    // the bad key.
    const std::string key = keyResult.is_string() ? keyResult.get<std::string>() : "";
    // Alice is the user logged in here, and the position found for her is used by two rows below.
    const json alicePosition =
        http.result("GetLogonUserSearchPos", {{"nPos", 1}, {"nSex", 100}, {"nAge", 100}, {"nArea", 0}, {"nMust", 1}});
    ASSERT_TRUE(alicePosition.is_number());
    const std::string fetched = "http://127.0.0.1:" + std::to_string(automationPort()) + "/metrics";

    // The rows run in order and build on each other. Dave is no member until SetGroupMember, and
    // after that the group counts him as its one member. The staff count of 3 is bob, carol and
    // erin, who is set just before. Newbie registers with the key asked for above, and gone is
    // unregistered and then unknown. The password check ignores case, and numbers given as text
    // such as "1" are accepted. The friend rows give 1 while there is something to add or remove,
    // and 0 after that or for an unknown user.
    const Row rows[] = {
        {"SendBCM", {{"level", 0}, {"UserID", "bob"}, {"title", "T"}, {"msg", "hi"}}, "0"},
        {"GetStateMessage", {{"UserID", "bob"}}, ""},
        {"GetStateCode", {{"UserID", "alice"}}, "1"},
        {"GetStateCode", {{"UserID", "bob"}}, "0"},
        {"SendCommand", {{"key", ""}, {"cmd", ""}, {"ip", "127.0.0.1"}}, {}, "^[0-9]+-[0-9A-F]{16}$"},
        {"GetPartyPeoples", {{"PartyId", "lobby@"}}, 0},
        {"GetPartyName", {{"PartyId", "lobby@"}}, "Lobby"},
        {"IsGroupMember", {{"GroupId", "help/"}, {"UserID", "dave"}}, 0},
        {"SetGroupMember", {{"GroupId", "help/"}, {"UserID", "dave"}, {"state", 1}}, 1},
        {"IsGroupMember", {{"GroupId", "help/"}, {"UserID", "dave"}}, 1},
        {"IsGroupStaff", {{"GroupId", "help/"}, {"UserID", "bob"}}, 1},
        {"SetGroupStaff", {{"GroupId", "help/"}, {"UserID", "erin"}, {"state", "1"}}, 1},
        {"GetGroupName", {{"GroupId", "help/"}}, "Help Desk"},
        {"GetGroupMemberPeoples", {{"GroupId", "help/"}}, 1},
        {"GetGroupStaffPeoples", {{"GroupId", "help/"}}, 3},
        {"Authentication", {{"UserID", "alice"}, {"Passwd", "ALICE"}}, 1},
        {"Authentication", {{"UserID", "alice"}, {"Passwd", "bob"}}, 0},
        {"GetProfile", {{"UserID", "alice"}, {"Item", "UserHandleName"}}, "Alice A"},
        {"GetProfile", {{"UserID", "alice"}, {"Item", "userpassword"}}, "alice"},
        {"SetProfile", {{"UserID", "bob"}, {"Item", "UserHandleName"}, {"Value", "漢字 Bob"}}, 0},
        {"GetProfile", {{"UserID", "bob"}, {"Item", "UserHandleName"}}, "漢字 Bob"},
        {"IsValidKey", {{"UserID", "newbie"}, {"EMail", seed}, {"key", key}}, 1},
        {"Registration",
         {{"UserID", "newbie"}, {"Passwd1", "pw1"}, {"Passwd2", "pw1"}, {"EMail", seed}, {"key", key}}, 0},
        {"IsRegistration", {{"UserID", "newbie"}}, 1},
        {"IsRegistration", {{"UserID", "nobody"}}, 0},
        {"Unregistration", {{"UserID", "gone"}, {"Passwd", "gone"}}, 0},
        {"IsRegistration", {{"UserID", "gone"}}, 0},
        {"GetLogonUserSearchID", {{"nPos", alicePosition}}, "alice"},
        {"GetLogonUserSearchExPos", {{"nPos", 1}, {"nItem", 3}, {"strText", "ALICE"}}, alicePosition},
        {"GetLogonUserSearchExPos", {{"nPos", "1"}, {"nItem", 1}, {"strText", "no such name"}}, 0},
        {"GetWebChatUserID", json::object(), {}, "^[0-9a-f]{12}-[0-9a-f]{4}$"},
        {"LoginWebChat", {{"UserID", "visitor"}, {"Passwd", ""}, {"UserIP", "127.0.0.1"}}, {},
         "^[0-9]+-[0-9A-Fa-f]{16}$"},
        {"GetClientInfo", {{"UserID", "alice"}, {"key", "CON"}}, ""},
        {"GetConnectionKey", {{"UserID", "alice"}}, ""},
        {"AddFriendsList", {{"AddUserID", "bob"}, {"UserID", "alice"}}, 1},
        {"DelFriendsList", {{"DelUserID", "bob"}, {"UserID", "alice"}}, 1},
        {"AddFriendsList", {{"AddUserID", "alice"}, {"UserID", "bob"}}, 1},  // bob is not logged in
        {"DelFriendsList", {{"DelUserID", "alice"}, {"UserID", "bob"}}, 1},
        {"DelFriendsList", {{"DelUserID", "alice"}, {"UserID", "bob"}}, 0},
        {"AddFriendsList", {{"AddUserID", "nobody"}, {"UserID", "bob"}}, 0},
        // Fetches go to port 80 whatever the address says: nothing answers there.
        {"HTTP_GetRequest", {{"strURL", fetched}}, ""},
    };
    for (const Row& row : rows) check(http, row);

    EXPECT_GT(alicePosition.get<int>(), 0);  // needs the kernel's searches
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9A-F]{16}"))) << key;  // needs the kernel's keys
    // The owner's session sees both changes of its list.
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(alice.readLine().substr(0, 5), "#adu ");
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(alice.readLine().substr(0, 5), "#dlu ");
}

// The endpoint hands SendCommand's queued output back as text.
TEST_F(AutomationMethodsTest, ARelaySessionIsDrivenBySendCommand) {
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    HttpClient http = client();
    const json created = http.result("SendCommand", {{"key", ""}, {"cmd", ""}, {"ip", "127.0.0.1"}});
    ASSERT_TRUE(created.is_string());
    const json keyOf = http.result("LoginWebChat", {{"UserID", "alice"}, {"Passwd", "alice"}, {"UserIP", "::1"}});
    ASSERT_TRUE(keyOf.is_string());
    const std::string key = keyOf.get<std::string>();
    // The web chat login makes its key alice's connection key.
    EXPECT_EQ(http.result("GetConnectionKey", {{"UserID", "alice"}}), json(key));
    EXPECT_EQ(http.result("SendCommand", {{"key", key}, {"cmd", "rc 0"}, {"ip", "::1"}}), json("+OK\r\n"));
    EXPECT_EQ(http.result("SendCommand", {{"key", key}, {"cmd", "quit"}, {"ip", "::1"}}),
              json("+OK Bye NALO Talk Server.\r\n"));
    // After quit, an empty command gets only #close, so the relay session is over.
    EXPECT_EQ(http.result("SendCommand", {{"key", key}, {"cmd", ""}, {"ip", "::1"}}), json("#close\r\n"));
}

// A user and a guest in the browser chat with a user on a plain connection: what they
// receive comes with their next exchange.
TEST_F(AutomationMethodsTest, BrowserVisitorsRingAndChatThroughTheirRelaySessions) {
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    HttpClient http = client();
    LineClient bob = loggedIn("bob");
    // One SendCommand round on a relay session: it sends the line, or nothing when the line is
    // empty, and returns whatever was queued for that session.
    auto exchange = [&](const std::string& key, const std::string& line) {
        return http.result("SendCommand", {{"key", key}, {"cmd", line}, {"ip", "::1"}}).get<std::string>();
    };
    auto logIn = [&](const char* id, const char* password) {
        const json key = http.result("LoginWebChat", {{"UserID", id}, {"Passwd", password}, {"UserIP", "::1"}});
        return key.get<std::string>();
    };
    // Alice logs in with her password and the visitor with an empty one. Both keys must be digits,
    // a dash and 16 upper-case hexadecimal digits.
    const std::string alice = logIn("alice", "alice");
    const std::string visitor = logIn("visitor", "");
    ASSERT_TRUE(std::regex_match(alice, std::regex("[0-9]+-[0-9A-F]{16}"))) << alice;
    ASSERT_TRUE(std::regex_match(visitor, std::regex("[0-9]+-[0-9A-F]{16}"))) << visitor;
    // Alice's connection is reported as a browser one.
    EXPECT_EQ(http.result("GetClientInfo", {{"UserID", "alice"}, {"key", "CON"}}), json("WEB"));

    bob.sendLine("call alice,help,");
    EXPECT_LINES(bob, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    // Bob's ring reaches alice only when she next exchanges, here with an empty line.
    EXPECT_NE(exchange(alice, "").find("#ring 1,bob,,0,\"Bobby\",alice,\"help\"\r\n"), std::string::npos);
    // Answering gives alice the connection, and bob's subject arrives as the first message.
    const std::string answered = exchange(alice, "ata 1");
    EXPECT_NE(answered.find("#con 1,1\r\n"), std::string::npos) << answered;
    EXPECT_TRUE(std::regex_search(answered, std::regex("#msg 1,1,[0-9]+,bob,,\"Bobby\",,,,\"help\"\r\n")))
        << answered;
    bob.sendLine("msg 1,hi alice");
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
                       "#msg 1,1,T,bob,,\"Bobby\",,,,\"help\"\r\n", kOk,
                       "#msg 1,2,T,bob,,\"Bobby\",,,,\"hi alice\"\r\n", kOk});
    // Only bob's newer message is waiting; its clock field is masked to T, as in bob's lines.
    EXPECT_EQ(withClockMasked(exchange(alice, "")), "#msg 1,2,T,bob,,\"Bobby\",,,,\"hi alice\"\r\n");

    // The visitor's call is call 2, and bob's login is rung for it.
    const std::string called = exchange(visitor, "call bob,a question,");
    EXPECT_EQ(called.substr(0, 7), "+OK 2\r\n") << called;
    EXPECT_EQ(bob.readLine().substr(0, 16), "#ring 2,visitor,");
    const std::string bye = exchange(visitor, "quit");
    EXPECT_NE(bye.find(kGoodbyeLine), std::string::npos) << bye;
    // After quit, every exchange, even one with a command, gets only #close.
    EXPECT_EQ(exchange(visitor, ""), "#close\r\n");
    EXPECT_EQ(exchange(visitor, "call bob,again,"), "#close\r\n");
}

// The server program as a client of its own API reads the address, port and token from
// the work space.
TEST_F(AutomationMethodsTest, TheCommandLineCallsTheRunningServer) {
    ASSERT_NO_FATAL_FAILURE(startAutomationServer());
    LineClient alice = loggedIn("alice");
    const std::string scratch = workSpace.path("scratch");
    std::filesystem::create_directories(scratch);
    auto call = [&](std::vector<std::string> words) {
        // The work space and --call go before the method and its Name=value words.
        words.insert(words.begin(), {"--workspace", workSpace.root(), "--call"});
        return runService(words, scratch);
    };
    const CommandResult state = call({"GetStateCode", "UserID=alice"});
    EXPECT_EQ(state.exitCode, 0) << state.err;
    EXPECT_EQ(state.out, "1\n");
    const CommandResult name = call({"GetGroupName", "GroupId=help/"});
    EXPECT_EQ(name.out, "Help Desk\n") << name.err;
    const CommandResult unknown = call({"NoSuchMethod"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.err.find("no such method"), std::string::npos) << unknown.err;
}

} // namespace
} // namespace nalo::systest
