// Calls to a group: its staff are rung together, decline one by one or answer for the
// group; refusal lists, service hours and the member list keep callers or staff out;
// ringing calls time out.
#include "conversation_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nalo::systest {
namespace {

// Every test here calls through the group "help", whose staff are bob, carol and dave, in that
// order.
class GroupCallTest : public ConversationTest {
protected:
    void addHelpDesk(const Properties& properties = {}) {
        // UserName always comes first, and the caller's properties are appended after it.
        Properties all = {{"UserName", "Help Desk"}};
        all.insert(all.end(), properties.begin(), properties.end());
        directory.addGroup("help", all, {"bob", "carol", "dave"});
    }
};

TEST_F(GroupCallTest, StaffDeclineOneByOneAndTheLastDeclineEndsTheRing) {
    addHelpDesk();
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    LineClient dave = loggedIn("dave");

    // The target "help/" names the group. The empty third field leaves the caller's own display
    // name, so the ring shows flag 0 and "Alice A".
    alice.sendLine("call help/,question,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    const std::string ring = "#ring 1,alice,,0,\"Alice A\",help/,\"question\"\r\n";
    EXPECT_LINES(bob, {ring});
    EXPECT_LINES(carol, {ring});
    EXPECT_LINES(dave, {ring});

    carol.sendLine("ath 1");
    EXPECT_LINES(carol, {kOk, "#disc 1\r\n"});
    dave.sendLine("ath 1");
    EXPECT_LINES(dave, {kOk, "#disc 1\r\n"});
    // While any staff member is still rung, a decline reaches neither the caller nor the other
    // staff.
    EXPECT_QUIET(alice);
    EXPECT_QUIET(bob);
    carol.sendLine("ata 1");  // she declined: no longer rung
    EXPECT_EQ(carol.readLine(), kFailed);

    bob.sendLine("ath 1");
    EXPECT_LINES(bob, {kOk, "#disc 1\r\n"});
    // Only the last decline ends the ring, and the caller then gets #noc.
    EXPECT_LINES(alice, {"#noc 1\r\n"});
    alice.sendLine("ust 1");
    // Once the ring has ended the call no longer exists, so ust on it fails.
    EXPECT_EQ(alice.readLine(), kFailed);
}

TEST_F(GroupCallTest, StaffLeavingWhileRungIsADecline) {
    addHelpDesk();
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    alice.sendLine("call help/,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    EXPECT_LINES(carol, {"#ring 1,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    carol.sendLine("quit");
    EXPECT_EQ(carol.readLine(), kGoodbyeLine);
    EXPECT_TRUE(carol.readUntilClosed().has_value());
    // Carol's quit acts as her decline and sends the caller nothing, because bob is still rung.
    EXPECT_QUIET(alice);
    bob.sendLine("ata 1");
    EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,help/,0,\"\"\r\n"});
}

TEST_F(GroupCallTest, AnswerStopsTheOtherRingsAndStaffSpeakForTheGroup) {
    workSpace.setSetting("SeverInfo", "ServerCmUrl1", "http://server/1");
    // With GroupCmServer 0, the caller's #cmurl carries the group's URLs 1, 2 and 4 instead of the
    // server's ServerCmUrl1.
    addHelpDesk({{"Transport", "0"},
                 {"DefShowStaffHandle", sjis("窓口")},
                 {"GroupCmServer", "0"},
                 {"GroupCmUrl1", "http://help/1"},
                 {"GroupCmUrl2", "http://help/2"},
                 {"GroupCmUrl4", "http://help/4"}});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    LineClient dave = loggedIn("dave");

    // The quoted third field "Ali, Q" keeps its comma. It replaces the caller's name in the ring,
    // and the flag there becomes 1.
    alice.sendLine("call help/,question,\"Ali, Q\"");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,http://help/1,http://help/2,http://help/4\r\n"});
    const std::string ring = "#ring 1,alice,,1,\"Ali, Q\",help/,\"question\"\r\n";
    EXPECT_LINES(bob, {ring});
    EXPECT_LINES(carol, {ring});
    EXPECT_LINES(dave, {ring});

    dave.sendLine("ata 1");
    const std::string staffName = "\"" + sjis("窓口") + "\"";
    // On answer the subject becomes message 1 from alice. Dave is shown with the group's
    // DefShowStaffHandle instead of his own name.
    EXPECT_LINES(dave, {"#con 1,0\r\n", "#login 1,dave,help/,0," + staffName + "\r\n",
                        "#login 1,alice,,1,\"Ali, Q\"\r\n", "#msg 1,1,T,alice,,\"Ali, Q\",,,,\"question\"\r\n"});
    EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,1,\"Ali, Q\"\r\n",
                         "#login 1,dave,help/,0," + staffName + "\r\n",
                         "#msg 1,1,T,alice,,\"Ali, Q\",,,,\"question\"\r\n", kOk});
    // The staff who did not answer get #noc once dave has answered.
    EXPECT_LINES(bob, {"#noc 1\r\n"});
    EXPECT_LINES(carol, {"#noc 1\r\n"});

    dave.sendLine("msg 1,how can I help?");
    // Staff messages go out under help/ with an empty name, and numbering continues at 2 after the
    // subject.
    EXPECT_LINES(dave, {"#msg 1,2,T,dave,help/,\"\",,,,\"how can I help?\"\r\n", kOk});
    EXPECT_LINES(alice, {"#msg 1,2,T,dave,help/,\"\",,,,\"how can I help?\"\r\n"});

    alice.sendLine("ust 1");
    // ust shows dave's real name "Dave D", not the staff name shown in the call, and the list ends
    // with an empty entry.
    EXPECT_LINES(alice, {"#ust 1,alice,\"Alice A\",\"Ali, Q\"\r\n", "#ust 1,dave,\"Dave D\",\"\"\r\n",
                         "#ust 1,,,\r\n", kOk});
    bob.sendLine("ata 1");
    // A late answer by other staff fails because the call is already connected.
    EXPECT_EQ(bob.readLine(), kFailed);
    EXPECT_QUIET(carol);
}

TEST_F(GroupCallTest, StaffShowTheirNicknamesWhenTheGroupAllows) {
    // IsShowStaffHandle 1 lets staff show their own nickname. DefShowStaffHandle is used for staff
    // who hide theirs, which is what carol's UserHandleNameOpen 0 does.
    addHelpDesk({{"IsShowStaffHandle", "1"}, {"DefShowStaffHandle", "Staff"}});
    directory.setProperties("User/carol", {{"UserHandleNameOpen", "0"}});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");

    alice.sendLine("call help/,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    EXPECT_LINES(carol, {"#ring 1,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    bob.sendLine("ata 1");
    EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,help/,0,\"Bobby\"\r\n"});

    alice.sendLine("call help/,,");  // carol hides her nickname: the group's default name
    EXPECT_LINES(alice, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    // Carol first gets #noc for call 1, answered by bob, then the ring for call 2.
    EXPECT_LINES(carol, {"#noc 1\r\n", "#ring 2,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    // Bob is rung for call 2 even though he is already in call 1, after the call-1 connect lines.
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,help/,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
                       "#ring 2,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    carol.sendLine("ata 2");
    EXPECT_LINES(alice, {"#con 2,1\r\n", "#login 2,alice,,0,\"Alice A\"\r\n", "#login 2,carol,help/,0,\"Staff\"\r\n"});
}

TEST_F(GroupCallTest, RefusalListKeepsAStaffMemberFromRinging) {
    addHelpDesk();
    // Carol's 184.ini lists alice, so carol is never rung by alice, whether alice calls the group
    // or calls carol directly.
    directory.writeList("User/carol/184.ini", {"alice"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    LineClient dave = loggedIn("dave");

    alice.sendLine("call help/,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    EXPECT_LINES(dave, {"#ring 1,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    EXPECT_QUIET(carol);
    alice.sendLine("call carol,,");  // nor is she rung when called herself
    // Alice's direct call is still accepted, and only the ring to carol is withheld.
    EXPECT_LINES(alice, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    EXPECT_QUIET(carol);
    dave.sendLine("call carol,,");
    EXPECT_LINES(dave, {"+OK 3\r\n", "#cmurl 3,,,\r\n"});
    // Dave is not on carol's list, so his call rings her.
    EXPECT_LINES(carol, {"#ring 3,dave,,0,\"Dave D\",carol,\"\"\r\n"});
}

TEST_F(GroupCallTest, GroupWithoutStaffAnswersAndLogs) {
    directory.addGroup("empty", {{"UserName", "Empty"}});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    alice.sendLine("call empty/,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    // A group with no staff still accepts the call and only logs 03000A. The call stays open until
    // the caller hangs up.
    ASSERT_TRUE(waitForEvents("03000A"));
    EXPECT_EQ(eventsWithCode("03000A")[0].text, sjis("スタッフが１人も登録されていません。ID:alice IP:127.0.0.1"));
    alice.sendLine("ath 1");
    EXPECT_LINES(alice, {kOk, "#disc 1\r\n"});
}

// A caller of a group that is closed, refuses him or admits him.
struct AdmissionCase {
    const char* caller;
    const char* group;
    std::vector<std::string> callerGets;  // after "+OK" and "#cmurl"
    bool staffRung;
    const char* eventCode;                // nullptr: none
    const char* eventText;                // UTF-8, then "ID:<caller> IP:127.0.0.1"
};

TEST_F(GroupCallTest, ServiceHoursAndMemberListDecideWhoIsRung) {
    const std::string wait = sjis("お待ちください");
    directory
        .addGroup("closed",  // start and end at the same hour: never open
                  {{"AdminServiceStartTime", "9"}, {"AdminServiceEndTime", "9"}, {"UserWelcomeWait", wait},
                   {"UserWelcomeMessage2", sjis("営業時間外です")}},
                  {"bob"})
        .addGroup("members",
                  {{"UserValidation", "1"}, {"UserWelcomeWait", wait}, {"UserWelcomeMessage3", sjis("会員専用です")}},
                  {"bob"})
        .writeList("Group/members/Member.ini", {"carol"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient bob = loggedIn("bob");
    const std::vector<AdmissionCase> cases = {
        {"alice", "closed/", {"#msg 1,1,T,,,\"\",,,,\"" + sjis("営業時間外です") + "\"\r\n"}, false, "030008",
         "サービス時間外なので接続できません。"},
        {"alice", "members/",
         {"#msg 2,1,T,,,\"\",,,,\"" + wait + "\"\r\n", "#msg 2,2,T,,,\"\",,,,\"" + sjis("会員専用です") + "\"\r\n"},
         false, "030009", "認証済ユーザ以外の接続はできません。"},
        {"carol", "members/", {"#msg 3,1,T,,,\"\",,,,\"" + wait + "\"\r\n"}, true, nullptr, nullptr},
    };
    // One server numbers the calls across all cases, so they are 1, 2 and 3 in order.
    int callId = 0;
    for (const AdmissionCase& c : cases) {
        SCOPED_TRACE(std::string(c.caller) + " calls " + c.group);
        ++callId;
        LineClient caller = loggedIn(c.caller);
        caller.sendLine("call " + std::string(c.group) + ",,");
        expectLines(caller, {"+OK " + std::to_string(callId) + "\r\n", "#cmurl " + std::to_string(callId) + ",,,\r\n"});
        expectLines(caller, c.callerGets);
        if (c.staffRung) {
            // Only carol's case rings staff, but the name is picked by caller so that each listed
            // caller maps to its display name.
            const std::string name = c.caller == std::string("carol") ? "Carol C" : "Alice A";
            expectLines(bob, {"#ring " + std::to_string(callId) + "," + c.caller + ",,0,\"" + name + "\"," +
                              c.group + ",\"\"\r\n"});
        }
        // This round trip with bob makes any ring sent to him for this call arrive before the next
        // case starts.
        sync(bob);
        if (c.eventCode != nullptr) {
            ASSERT_TRUE(waitForEvents(c.eventCode));
            EXPECT_EQ(eventsWithCode(c.eventCode).back().text,
                      sjis(c.eventText) + "ID:" + c.caller + " IP:127.0.0.1");
        }
        caller.sendLine("ath " + std::to_string(callId));  // the call stayed, ringing nobody
        expectLines(caller, {kOk, "#disc " + std::to_string(callId) + "\r\n"});
    }
    // #noc 3 comes from carol hanging up call 3 in the last case, while bob was still being rung.
    EXPECT_LINES(bob, {"#noc 3\r\n"});
}

TEST_F(GroupCallTest, RingingCallsTimeOutWithTheTargetsText) {
    // The "\\t" escape in the stored text reaches the caller as a real tab, as the expected
    // message at the timeout shows.
    directory.addGroup("night", {{"CallingTimeup", "1"}, {"UserWelcomeMessage0", sjis("ただいま不在です\\t(away)")}},
                       {"bob", "carol"});
    // Dave's own CallingTimeup times out erin's direct call. Dave has no text for that, so erin
    // gets only the reply line and #disc.
    directory.setProperties("User/dave", {{"CallingTimeup", "1"}});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient dave = loggedIn("dave");
    LineClient erin = loggedIn("erin");

    alice.sendLine("call night/,late question,");  // its staff are all logged out
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    erin.sendLine("call dave,,");
    EXPECT_LINES(erin, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    EXPECT_LINES(dave, {"#ring 2,erin,,0,\"\",dave,\"\"\r\n"});

    // the tick runs every 5 s: both have timed out within a few ticks
    const std::optional<std::string> first = alice.tryReadLine(std::chrono::seconds(20));
    // The 20 s limit allows several ticks to pass before the timeout line must have arrived.
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(withClockMasked(*first), "#msg 1,1,T,,,\"\",,,,\"" + sjis("ただいま不在です\t(away)") + "\"\r\n");
    EXPECT_LINES(alice, {kOk, "#disc 1\r\n"});
    EXPECT_LINES(erin, {kOk, "#disc 2\r\n"});
    EXPECT_LINES(dave, {"#noc 2\r\n"});

    ASSERT_TRUE(waitForEvents("03000B", 2));
    std::vector<std::string> texts;
    for (const EventLine& line : eventsWithCode("03000B")) texts.push_back(line.text);
    // The two timeouts may be logged in either order, so the texts are sorted before comparing.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{sjis("呼び出しがタイムアウトしました。From:alice To:night/"),
                                               sjis("呼び出しがタイムアウトしました。From:erin To:dave")}));
}

} // namespace
} // namespace nalo::systest
