// Calls between two users: ringing, answering, talking, listing and hanging up; refused
// calls and answers; hang-up by logout and lost connections; the per-user call limit and
// file transfers that pass it.
#include "conversation_fixture.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nalo::systest {
namespace {

using CallsTest = ConversationTest;

TEST_F(CallsTest, RingAnswerTalkListAndHangUp) {
    workSpace.setSetting("SeverInfo", "ServerCmUrl1", "http://cm/1");
    workSpace.setSetting("SeverInfo", "ServerCmUrl2", "http://cm/2");
    workSpace.setSetting("SeverInfo", "ServerCmUrl4", "http://cm/4");
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");

    alice.sendLine("call bob,topic,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,http://cm/1,http://cm/2,http://cm/4\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",bob,\"topic\"\r\n"});
    EXPECT_QUIET(alice);

    bob.sendLine("ata 1");  // the subject then comes as alice's first message
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
                       "#msg 1,1,T,alice,,\"Alice A\",,,,\"topic\"\r\n"});
    EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,,0,\"Bobby\"\r\n",
                         "#msg 1,1,T,alice,,\"Alice A\",,,,\"topic\"\r\n", kOk});
    EXPECT_QUIET(bob);  // ata has no reply of its own

    bob.sendLine("msg 1,hi alice");
    EXPECT_LINES(bob, {"#msg 1,2,T,bob,,\"Bobby\",,,,\"hi alice\"\r\n", kOk});
    EXPECT_LINES(alice, {"#msg 1,2,T,bob,,\"Bobby\",,,,\"hi alice\"\r\n"});
    alice.sendLine("msg 1,\"hello, bob\"");
    EXPECT_LINES(alice, {"#msg 1,3,T,alice,,\"Alice A\",,,,\"hello, bob\"\r\n", kOk});
    EXPECT_LINES(bob, {"#msg 1,3,T,alice,,\"Alice A\",,,,\"hello, bob\"\r\n"});

    alice.sendLine("ust 1");
    EXPECT_LINES(alice, {"#ust 1,alice,\"Alice A\",\"\"\r\n", "#ust 1,bob,\"Bobby\",\"\"\r\n", "#ust 1,,,\r\n", kOk});

    alice.sendLine("ath 1");
    EXPECT_LINES(alice, {kOk, "#disc 1\r\n"});
    EXPECT_LINES(bob, {"#logout 1,alice\r\n", "#disc 1\r\n"});
    bob.sendLine("msg 1,still there?");
    EXPECT_EQ(bob.readLine(), kFailed);
    alice.sendLine("ust 1");
    EXPECT_EQ(alice.readLine(), kFailed);

    alice.sendLine("call bob,,");  // call ids keep counting
    EXPECT_LINES(alice, {"+OK 2\r\n", "#cmurl 2,http://cm/1,http://cm/2,http://cm/4\r\n"});
    EXPECT_LINES(bob, {"#ring 2,alice,,0,\"Alice A\",bob,\"\"\r\n"});
}

TEST_F(CallsTest, CallToAnAbsentOrUnknownTargetIsRefused) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    const std::vector<std::string> targets = {"carol", "nobody", "ghost/", "ghost@", "ghost#"};
    for (const std::string& target : targets) {
        alice.sendLine("call " + target + ",hello,");
        EXPECT_EQ(alice.readLine(), kFailed) << target;
    }
    ASSERT_TRUE(waitForEvents("030001", targets.size()));
    const auto logged = eventsWithCode("030001");
    for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(logged[i].text,
                  sjis("呼び出し先のIDが無効かログインしていません。ID:alice IP:127.0.0.1 CallID:") + targets[i]);

    LineClient carol = loggedIn("carol");  // a refused call used no call id
    alice.sendLine("call carol,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
}

TEST_F(CallsTest, TargetIdsAreMatchedIgnoringCaseAndShownAsSent) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    alice.sendLine("call BOB,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",BOB,\"\"\r\n"});
}

TEST_F(CallsTest, AnswerOnlyByARungSessionOfARingingCall) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    alice.sendLine("call bob,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",bob,\"\"\r\n"});

    alice.sendLine("ata 1");  // the caller itself
    EXPECT_EQ(alice.readLine(), kFailed);
    for (const char* line : {"ata 1", "ath 1", "ust 1", "msg 1,x", "inp 1,x"}) {  // not a participant
        carol.sendLine(line);
        EXPECT_EQ(carol.readLine(), kFailed) << line;
    }
    for (const char* line : {"ata 7", "ata", "ata x", "ath 7", "ust 7"}) {
        bob.sendLine(line);
        EXPECT_EQ(bob.readLine(), kFailed) << line;
    }

    bob.sendLine("ata 1");
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n"});
    EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,,0,\"Bobby\"\r\n"});
    bob.sendLine("ata 1");  // answered already
    EXPECT_EQ(bob.readLine(), kFailed);
    EXPECT_QUIET(alice);
}

TEST_F(CallsTest, ClientInformationIsTakenBeforeAndAfterLogin) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    client.sendLine("ci CON=APP,VER=\"1,2\"");
    EXPECT_EQ(client.readLine(), kOk);
    logIn(client, "alice", "alice");
    client.sendLine("ci");
    EXPECT_EQ(client.readLine(), kOk);
}

// How one side leaves a call between alice (caller) and bob.
enum class Leave { Hang, Quit, Drop };

struct HangUpCase {
    const char* name;
    bool answered;
    bool callerLeaves;
    Leave how;
    std::vector<std::string> otherSideGets;
};

class HangUpTest : public ConversationTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpTest, TellsTheOtherSideAndRecordsTheCallOnce) {
    const HangUpCase& c = GetParam();
    const std::time_t started = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    alice.sendLine("call bob,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",bob,\"\"\r\n"});
    if (c.answered) {
        bob.sendLine("ata 1");
        EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n"});
        EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,,0,\"Bobby\"\r\n"});
    }

    LineClient& leaver = c.callerLeaves ? alice : bob;
    LineClient& other = c.callerLeaves ? bob : alice;
    switch (c.how) {
    case Leave::Hang:
        leaver.sendLine("ath 1");
        EXPECT_LINES(leaver, {kOk, "#disc 1\r\n"});
        break;
    case Leave::Quit:
        leaver.sendLine("quit");
        EXPECT_EQ(leaver.readLine(), kGoodbyeLine);
        break;
    case Leave::Drop:
        leaver.close();
        break;
    }
    EXPECT_LINES(other, c.otherSideGets);
    other.sendLine("msg 1,anybody?");
    EXPECT_EQ(other.readLine(), kFailed);
    EXPECT_QUIET(other);

    ASSERT_TRUE(waitUntil([&] { return !monthIndexRecords(workSpace, started).empty(); }));
    const auto records = monthIndexRecords(workSpace, started);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(rawFields(records[0])[22], c.answered ? "bob" : "");  // the answerer
}

const std::vector<std::string> kCallerLeft = {"#logout 1,alice\r\n", "#disc 1\r\n"};
const std::vector<std::string> kCalleeLeft = {"#logout 1,bob\r\n", "#disc 1\r\n"};
const std::vector<std::string> kNoLongerRung = {"#noc 1\r\n"};

INSTANTIATE_TEST_SUITE_P(
    Ways, HangUpTest,
    ::testing::Values(HangUpCase{"CallerCancelsTheRing", false, true, Leave::Hang, kNoLongerRung},
                      HangUpCase{"CalleeDeclines", false, false, Leave::Hang, kNoLongerRung},
                      HangUpCase{"CallerQuitsWhileRinging", false, true, Leave::Quit, kNoLongerRung},
                      HangUpCase{"CallerDropsWhileRinging", false, true, Leave::Drop, kNoLongerRung},
                      HangUpCase{"CallerHangsUp", true, true, Leave::Hang, kCallerLeft},
                      HangUpCase{"CalleeHangsUp", true, false, Leave::Hang, kCalleeLeft},
                      HangUpCase{"CallerQuits", true, true, Leave::Quit, kCallerLeft},
                      HangUpCase{"CalleeDrops", true, false, Leave::Drop, kCalleeLeft}),
    [](const ::testing::TestParamInfo<HangUpCase>& info) { return std::string(info.param.name); });

TEST_F(CallsTest, LeavingHangsUpEveryCallOfTheSession) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    alice.sendLine("call bob,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",bob,\"\"\r\n"});
    bob.sendLine("ata 1");
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n"});
    EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,,0,\"Bobby\"\r\n"});
    carol.sendLine("call bob,later,");
    EXPECT_LINES(carol, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 2,carol,,0,\"Carol C\",bob,\"later\"\r\n"});
    bob.sendLine("call carol,,");  // a third call, bob calling
    EXPECT_LINES(bob, {"+OK 3\r\n", "#cmurl 3,,,\r\n"});
    EXPECT_LINES(carol, {"#ring 3,bob,,0,\"Bobby\",carol,\"\"\r\n"});

    bob.close();
    EXPECT_LINES(alice, {"#logout 1,bob\r\n", "#disc 1\r\n"});
    std::vector<std::string> carolGot = {carol.readLine(), carol.readLine()};  // in either order
    std::sort(carolGot.begin(), carolGot.end());
    EXPECT_EQ(carolGot, (std::vector<std::string>{"#noc 2\r\n", "#noc 3\r\n"}));
    EXPECT_QUIET(carol);
}

TEST_F(CallsTest, PerUserLimitAndFileTransfersThatPassIt) {
    workSpace.setSetting("SeverInfo", "UserMaxSession", 1);
    directory.setProperties("User/erin", {{"UserSessionType", "1"}, {"UserMaxSession", "2"}});
    const std::time_t started = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    LineClient dave = loggedIn("dave");
    LineClient erin = loggedIn("erin");

    alice.sendLine("call bob,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",bob,\"\"\r\n"});
    alice.sendLine("call carol,,");  // alice is in one call already
    EXPECT_EQ(alice.readLine(), "-ERR 202,User Session Full.\r\n");
    ASSERT_TRUE(waitForEvents("030005"));
    EXPECT_EQ(eventsWithCode("030005")[0].text,
              sjis("ユーザの同時セッション数が制限を越えました。ID:alice IP:127.0.0.1"));

    alice.sendLine("call carol,," + std::string(kFileMarker));
    EXPECT_LINES(alice, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    EXPECT_LINES(carol, {"#ring 2,alice,,1,\"##COPY-FILE-NALO##\",carol,\"" + sjis("***ファイル転送") + "\"\r\n"});

    dave.sendLine("call bob,,");  // bob has reached his limit: not rung
    EXPECT_LINES(dave, {"+OK 3\r\n", "#cmurl 3,,,\r\n"});
    EXPECT_QUIET(bob);
    dave.sendLine("call bob,photos," + std::string(kFileMarker));  // a file transfer rings him
    EXPECT_LINES(dave, {"+OK 4\r\n", "#cmurl 4,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 4,dave,,1,\"##COPY-FILE-NALO##\",bob,\"photos\"\r\n"});

    // erin has a limit of her own
    erin.sendLine("call bob,,");
    EXPECT_LINES(erin, {"+OK 5\r\n", "#cmurl 5,,,\r\n"});
    erin.sendLine("call bob,,");
    EXPECT_LINES(erin, {"+OK 6\r\n", "#cmurl 6,,,\r\n"});
    erin.sendLine("call bob,,");
    EXPECT_EQ(erin.readLine(), "-ERR 202,User Session Full.\r\n");
    EXPECT_QUIET(bob);

    alice.sendLine("ath 2");  // the file transfer's record: flag 1 and no caller name
    EXPECT_LINES(alice, {kOk, "#disc 2\r\n"});
    EXPECT_LINES(carol, {"#noc 2\r\n"});
    const auto fields = rawFields(monthIndexRecord(workSpace, started, 2));
    ASSERT_EQ(fields.size(), 81u);
    EXPECT_EQ(fields[10], "alice");
    EXPECT_EQ(fields[11], "1");
    EXPECT_EQ(fields[12], "\"\"");
    EXPECT_EQ(fields[13], "\"" + sjis("***ファイル転送") + "\"");
}

} // namespace
} // namespace nalo::systest
