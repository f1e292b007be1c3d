// Call commands sent by the wrong party, for a call that does not exist or is in the
// wrong phase, or naming another call than the transfer: each is refused with its error
// reply, changes nothing, and the calls go on.
#include "conversation_fixture.h"

#include <gtest/gtest.h>

namespace nalo::systest {
namespace {

class CallWrongPartyTest : public ConversationTest {
protected:
    void SetUp() override {
        directory.addGroup("help", {{"UserName", "Help Desk"}, {"IsShowStaffHandle", "1"}}, {"bob", "carol"})
            .addParty("lobby");
        workSpace.setSetting("SeverInfo", "UserMaxSession", 5);
    }
};

TEST_F(CallWrongPartyTest, RefusedAndNothingChanges) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    // Call 1: dave alone in the party (before the others log in, who would see its presence).
    LineClient dave = loggedIn("dave");
    dave.sendLine("call lobby@,,");
    EXPECT_LINES(dave, {"+OK 1\r\n", "#cmurl 1,,,\r\n", "#con 1,0\r\n", "#login 1,dave,,0,\"Dave D\"\r\n",
                        "#state lobby@,1,1,\"\"\r\n"});
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    LineClient erin = loggedIn("erin");

    // Call 2: alice calls the help desk and carol answers; bob's ring ends.
    alice.sendLine("call help/,,");
    EXPECT_LINES(alice, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 2,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    EXPECT_LINES(carol, {"#ring 2,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    carol.sendLine("ata 2");
    EXPECT_LINES(carol, {"#con 2,1\r\n", "#login 2,carol,help/,0,\"Carol C\"\r\n", "#login 2,alice,,0,\"Alice A\"\r\n"});
    EXPECT_LINES(alice, {"#con 2,1\r\n", "#login 2,alice,,0,\"Alice A\"\r\n", "#login 2,carol,help/,0,\"Carol C\"\r\n"});
    EXPECT_LINES(bob, {"#noc 2\r\n"});
    // Call 3: carol's transfer of alice rings bob.
    carol.sendLine("callex 2,bob,,x");
    EXPECT_LINES(carol, {"+OK 3\r\n", "#cmurl 3,,,\r\n"});
    EXPECT_LINES(bob, {"#ringex 3,carol,help/,0,\"Carol C\",bob,\"x\",alice,\"Alice A\"\r\n"});
    // Call 4: erin rings dave, no transfer.
    erin.sendLine("call dave,,");
    EXPECT_LINES(erin, {"+OK 4\r\n", "#cmurl 4,,,\r\n"});
    EXPECT_LINES(dave, {"#ring 4,erin,,0,\"\",dave,\"\"\r\n"});
    // Call 5: dave's transfer of erin, from a call that is still ringing, rings bob.
    dave.sendLine("callex 4,bob,,");
    EXPECT_LINES(dave, {"+OK 5\r\n", "#cmurl 5,,,\r\n"});
    EXPECT_LINES(bob, {"#ringex 5,dave,,0,\"Dave D\",bob,\"\",erin,\"\"\r\n"});

    struct Refusal {
        LineClient& sender;
        std::string line;
        std::string reply;
    };
    const std::vector<Refusal> refusals = {
        {alice, "call nobody,,", kFailed},                            // nobody to call
        {dave, "call lobby@,,", "-ERR 151,Party Duplicate.\r\n"},     // already in the party
        {bob, "callex 2,erin,,", kFailed},                            // no longer rung in the source call
        {alice, "callex 99,erin,,", kFailed},                         // no source call
        {dave, "callex 1,erin,,", kFailed},                           // no customer beside him
        {bob, "ata 2", kFailed},                                      // no longer rung
        {carol, "ata 2", kFailed},                                    // already answered
        {alice, "ata 2", kFailed},                                    // the caller
        {erin, "ata 4", kFailed},                                     // the caller of a ringing call
        {alice, "ata 4", kFailed},                                    // not rung
        {dave, "ata 1", kFailed},                                     // a party is answered
        {alice, "ata 99", kFailed},                                   // no such call
        {carol, "ata 0", kFailed},
        {carol, "ata x", kFailed},
        {carol, "ata", kFailed},
        {carol, "ataex 3", kFailed},                                  // the requester of the transfer
        {alice, "ataex 3", kFailed},                                  // not rung by the transfer
        {bob, "ataex 2", kFailed},                                    // the customer call, not the transfer
        {carol, "ataex 2", kFailed},                                  // her own call, not a transfer
        {dave, "ataex 4", kFailed},                                   // rung, but no transfer
        {bob, "ataex 5", kFailed},                                    // the customer call still rings
        {dave, "ataex 1", kFailed},                                   // a party
        {erin, "ataex 99", kFailed},                                  // no such call
        {erin, "ataex", kFailed},
        {bob, "ath 2", kFailed},                                      // no longer rung
        {erin, "ath 3", kFailed},                                     // not in it
        {erin, "ath 1", kFailed},                                     // not in the party
        {erin, "ath 99", kFailed},
        {erin, "ath 0", kFailed},
        {bob, "ust 2", kFailed},
        {erin, "ust 1", kFailed},
        {erin, "ust 99", kFailed},
        {bob, "msg 2,hi", kFailed},
        {erin, "msg 1,hi", kFailed},
        {erin, "msg 99,hi", kFailed},
        {erin, "msg 0,hi", kFailed},
        {bob, "inp 2,typing", kFailed},
        {erin, "inp 99,typing", kFailed},
        {bob, "log 2", kFailed},
        {erin, "log 99", kFailed},
    };
    for (const Refusal& refusal : refusals) {
        refusal.sender.sendLine(refusal.line);
        EXPECT_EQ(refusal.sender.readLine(), refusal.reply) << refusal.line;
    }
    EXPECT_QUIET(alice);
    EXPECT_QUIET(bob);
    EXPECT_QUIET(carol);
    EXPECT_QUIET(dave);
    EXPECT_QUIET(erin);

    const auto ust = [](int call, const std::vector<std::string>& members) {
        std::vector<std::string> lines;
        for (const std::string& member : members) lines.push_back("#ust " + std::to_string(call) + "," + member + "\r\n");
        lines.push_back("#ust " + std::to_string(call) + ",,,\r\n");
        lines.push_back(kOk);
        return lines;
    };
    dave.sendLine("ust 1");
    EXPECT_LINES(dave, ust(1, {"dave,\"Dave D\",\"\""}));
    alice.sendLine("ust 2");
    EXPECT_LINES(alice, ust(2, {"alice,\"Alice A\",\"\"", "carol,\"Carol C\",\"\""}));
    bob.sendLine("ust 3");
    EXPECT_LINES(bob, ust(3, {"carol,\"Carol C\",\"\"", "bob,\"Bobby\",\"\""}));
    erin.sendLine("ust 4");
    EXPECT_LINES(erin, ust(4, {"erin,\"\",\"\"", "dave,\"Dave D\",\"\""}));
    bob.sendLine("ust 5");
    EXPECT_LINES(bob, ust(5, {"dave,\"Dave D\",\"\"", "bob,\"Bobby\",\"\""}));

    bob.sendLine("ataex 3");  // the transfer still goes through
    EXPECT_LINES(bob, {kOk, "#con 3,1\r\n", "#ataex 3,2\r\n", "#noc 3\r\n", "#login 2,bob,,0,\"Bobby\"\r\n",
                       "#login 2,alice,,0,\"Alice A\"\r\n"});
    EXPECT_LINES(alice, {"#logout 2,carol\r\n", "#login 2,bob,,0,\"Bobby\"\r\n"});
    EXPECT_LINES(carol, {"#disc 2\r\n", "#discex 3\r\n"});
}

} // namespace
} // namespace nalo::systest
