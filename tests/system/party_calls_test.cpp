// Parties: joining the running call, its welcome text and the subject as a message, the
// member limit, duplicate joins, leaving, and the party's presence sent with every change.
#include "conversation_fixture.h"

#include <gtest/gtest.h>

namespace nalo::systest {
namespace {

class PartyCallTest : public ConversationTest {
protected:
    // MaximLogon 2 lets two members in, so the third joiner is refused. The welcome text is stored
    // in Shift JIS and sent to each joiner as the call's next message.
    void SetUp() override {
        directory.addParty("lobby", {{"UserName", "Lobby"},
                                     {"MaximLogon", "2"},
                                     {"UserStateString", "open"},
                                     {"UserWelcomeMessage1", sjis("ようこそ")}});
    }
    // Only the participant count varies. Every logged-on user gets this line, whether or not they
    // are in the party.
    static std::string presence(int participants) {
        return "#state lobby@," + std::to_string(participants) + ",1,\"open\"\r\n";
    }
    const std::string welcome = "\"" + sjis("ようこそ") + "\"";
};

TEST_F(PartyCallTest, JoinTalkRefuseLeaveAndRejoin) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");

    alice.sendLine("call lobby@,,");
    // A joiner gets "#con 1,0", his own #login, and then the welcome as the next message number,
    // which is 1 for the first member.
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n", "#con 1,0\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
                         "#msg 1,1,T,,,\"\",,,," + welcome + "\r\n", presence(1)});
    EXPECT_LINES(bob, {presence(1)});
    EXPECT_LINES(carol, {presence(1)});

    // "Lobby@" differs from "lobby@" only in case, yet it joins the same call 1. The third field
    // becomes bob's display name in #login.
    bob.sendLine("call Lobby@,,Bob the builder");  // the running call, whatever the case
    EXPECT_LINES(bob, {"+OK 1\r\n", "#cmurl 1,,,\r\n", "#con 1,0\r\n", "#login 1,bob,,1,\"Bob the builder\"\r\n",
                       "#msg 1,2,T,,,\"\",,,," + welcome + "\r\n", presence(2)});
    EXPECT_LINES(alice, {"#login 1,bob,,1,\"Bob the builder\"\r\n", presence(2)});
    EXPECT_LINES(carol, {presence(2)});

    carol.sendLine("call lobby@,,");
    // Carol is refused because the party already holds two members, its MaximLogon. Bob gets 151
    // instead because he is already one of them. Each refusal also writes an event with the text
    // checked below.
    EXPECT_EQ(carol.readLine(), "-ERR 150,Party Full.\r\n");
    bob.sendLine("call lobby@,,");
    EXPECT_EQ(bob.readLine(), "-ERR 151,Party Duplicate.\r\n");
    ASSERT_TRUE(waitForEvents("030006"));
    ASSERT_TRUE(waitForEvents("030007"));
    EXPECT_EQ(eventsWithCode("030006")[0].text, sjis("既にそのパーティに参加しています。ID:bob IP:127.0.0.1"));
    EXPECT_EQ(eventsWithCode("030007")[0].text, sjis("パーティは参加人数の制限中です。ID:carol IP:127.0.0.1"));

    alice.sendLine("ust 1");
    // The list shows bob's own name, "Bobby", next to his display name for this call. An empty
    // #ust line and then kOk close the list.
    EXPECT_LINES(alice, {"#ust 1,alice,\"Alice A\",\"\"\r\n", "#ust 1,bob,\"Bobby\",\"Bob the builder\"\r\n",
                         "#ust 1,,,\r\n", kOk});

    alice.sendLine("ath 1");  // the party goes on without her
    // Alice leaves, but bob is still in the party, so call 1 goes on and the presence falls to 1.
    // After that her message on call 1 fails.
    EXPECT_LINES(alice, {kOk, "#disc 1\r\n", presence(1)});
    EXPECT_LINES(bob, {"#logout 1,alice\r\n", presence(1)});
    EXPECT_LINES(carol, {presence(1)});
    alice.sendLine("msg 1,back?");
    EXPECT_EQ(alice.readLine(), kFailed);

    carol.sendLine("call lobby@,,");  // room again; the message numbers go on
    // Message numbers belong to the call, so carol's welcome is number 3 and bob's next message is
    // 4. Alice is no longer in the call and gets neither.
    EXPECT_LINES(carol, {"+OK 1\r\n", "#cmurl 1,,,\r\n", "#con 1,0\r\n", "#login 1,carol,,0,\"Carol C\"\r\n",
                         "#msg 1,3,T,,,\"\",,,," + welcome + "\r\n", presence(2)});
    EXPECT_LINES(bob, {"#login 1,carol,,0,\"Carol C\"\r\n", presence(2)});
    EXPECT_LINES(alice, {presence(2)});
    bob.sendLine("msg 1,welcome carol");
    EXPECT_LINES(bob, {"#msg 1,4,T,bob,,\"Bob the builder\",,,,\"welcome carol\"\r\n", kOk});
    EXPECT_LINES(carol, {"#msg 1,4,T,bob,,\"Bob the builder\",,,,\"welcome carol\"\r\n"});
    EXPECT_QUIET(alice);
}

TEST_F(PartyCallTest, EachJoinersSubjectIsHisFirstMessage) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    alice.sendLine("call lobby@,first topic,");
    // The subject comes right after the welcome as a message from the joiner, followed by kOk and
    // then the presence.
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n", "#con 1,0\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
                         "#msg 1,1,T,,,\"\",,,," + welcome + "\r\n",
                         "#msg 1,2,T,alice,,\"Alice A\",,,,\"first topic\"\r\n", kOk, presence(1)});
    EXPECT_LINES(bob, {presence(1)});

    bob.sendLine("call lobby@,hi all,");
    EXPECT_LINES(bob, {"+OK 1\r\n", "#cmurl 1,,,\r\n", "#con 1,0\r\n", "#login 1,bob,,0,\"Bobby\"\r\n",
                       "#msg 1,3,T,,,\"\",,,," + welcome + "\r\n", "#msg 1,4,T,bob,,\"Bobby\",,,,\"hi all\"\r\n",
                       kOk, presence(2)});
    // A member already in the call gets the new member's subject message (4), but not the welcome
    // (3), which goes only to the joiner.
    EXPECT_LINES(alice, {"#login 1,bob,,0,\"Bobby\"\r\n", "#msg 1,4,T,bob,,\"Bobby\",,,,\"hi all\"\r\n",
                         presence(2)});
}

TEST_F(PartyCallTest, LastOneOutEndsTheParty) {
    // The time is taken before the server starts, for finding the month's index record of call 1.
    const std::time_t started = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    alice.sendLine("call lobby@,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n", "#con 1,0\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
                         "#msg 1,1,T,,,\"\",,,," + welcome + "\r\n", presence(1)});
    alice.sendLine("ath 1");
    EXPECT_LINES(alice, {kOk, "#disc 1\r\n", presence(0)});
    // Call 1's index record has 81 fields. Field 20 holds the party's id and field 21 its quoted
    // name.
    const auto fields = rawFields(monthIndexRecord(workSpace, started, 1));
    ASSERT_EQ(fields.size(), 81u);
    EXPECT_EQ(fields[20], "lobby@");
    EXPECT_EQ(fields[21], "\"Lobby\"");

    alice.sendLine("call lobby@,,");  // a new call for the party
    // With the previous call ended, joining starts call 2, and its message numbers begin again at
    // 1.
    EXPECT_LINES(alice, {"+OK 2\r\n", "#cmurl 2,,,\r\n", "#con 2,0\r\n", "#login 2,alice,,0,\"Alice A\"\r\n",
                         "#msg 2,1,T,,,\"\",,,," + welcome + "\r\n", presence(1)});
}

// A staff member sends his customer's call on into the party: he joins it as anybody
// joining directly does, without the group he was reached through.
TEST_F(PartyCallTest, AJoinerThroughATransferShowsAsADirectJoiner) {
    directory.addGroup("help", {{"UserName", "Help Desk"}, {"DefShowStaffHandle", "Desk"}}, {"bob"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    alice.sendLine("call help/,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    bob.sendLine("ata 1");
    // Bob answers alice's call to the group as help/ under the group's staff handle, "Desk".
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,help/,0,\"Desk\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n"});
    EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,help/,0,\"Desk\"\r\n"});

    bob.sendLine("callex 1,lobby@,,");
    // Bob, moved on with callex, joins the party in a new call 2 as himself ("Bobby" with no
    // group), like a direct joiner. Alice is still in call 1 with bob, so she gets only the
    // presence.
    EXPECT_LINES(bob, {"+OK 2\r\n", "#cmurl 2,,,\r\n", "#con 2,0\r\n", "#login 2,bob,,0,\"Bobby\"\r\n",
                       "#msg 2,1,T,,,\"\",,,," + welcome + "\r\n", presence(1)});
    EXPECT_LINES(alice, {presence(1)});

    alice.sendLine("call lobby@,,");
    EXPECT_LINES(alice, {"+OK 2\r\n", "#cmurl 2,,,\r\n", "#con 2,0\r\n", "#login 2,alice,,0,\"Alice A\"\r\n",
                         "#msg 2,2,T,,,\"\",,,," + welcome + "\r\n", presence(2)});
    EXPECT_LINES(bob, {"#login 2,alice,,0,\"Alice A\"\r\n", presence(2)});
}

TEST_F(PartyCallTest, PresenceOfAMembersOnlyPartyGoesToItsMembers) {
    // Only alice and carol are listed in Member.ini. The 3 after the count in the state line
    // matches the party's UserStateCode. The party has no welcome and no state string, so no #msg
    // line follows the join and the state text is empty.
    directory.addParty("club", {{"UserValidation", "1"}, {"UserStateCode", "3"}})
        .writeList("Party/club/Member.ini", {"alice", "carol"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");

    alice.sendLine("call club@,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n", "#con 1,0\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
                         "#state club@,1,3,\"\"\r\n"});
    EXPECT_LINES(carol, {"#state club@,1,3,\"\"\r\n"});
    // Bob is logged on but is not a member, so the members-only party's presence never reaches
    // him.
    EXPECT_QUIET(bob);
}

} // namespace
} // namespace nalo::systest
