// An agent hands its caller on (Transfer, WaitForTransferResult) and leaves recorded
// messages (LeaveMessage).
#include "agent_fixture.h"

#include "wait.h"

#include <gtest/gtest.h>

namespace nalo::systest {
namespace {

// The records of an id's store, each with its server clock replaced by "T".
std::vector<std::string> recordsMasked(const std::string& store) {
    // Records are separated by the two characters backslash and n, not by a newline. Example: the
    // store text 1,123,bot#,1,"done" becomes 1,T,bot#,1,"done".
    std::vector<std::string> records;
    for (std::size_t start = 0; start < store.size();) {
        std::size_t end = store.find("\\n", start);
        if (end == std::string::npos) end = store.size();
        std::string record = store.substr(start, end - start);
        // The clock is the second field, between the first and second commas.
        const std::size_t clockStart = record.find(',') + 1;
        record.replace(clockStart, record.find(',', clockStart) - clockStart, "T");
        records.push_back(record);
        // Skipping two characters steps over the backslash-n pair; an empty store gives no records
        // at all.
        start = end + 2;
    }
    return records;
}

// Every test here uses the same agent, whose script transfers to dave, reports Transfer's result,
// waits for the transfer's outcome, reports that and records it for erin; the server starts in
// SetUp, so the tests begin with logins.
class AgentTransferTest : public AgentTest {
protected:
    void SetUp() override {
        addAgent("bot#", "Bot",
                 {"r = Transfer(\"dave\", \"please take\")", "SetChat(\"transfer \" + Str(r))",
                  "w = WaitForTransferResult", "SetChat(\"result \" + Str(w))", "LeaveMessage(\"erin\", w, \"done\")"});
        ASSERT_NO_FATAL_FAILURE(startServer());
    }

    // alice calls the agent, which rings dave with a transfer call, and dave answers it:
    // the agent's next words reach dave there.
    void transferAnsweredByDave(LineClient& alice, LineClient& dave) {
        // alice's call is the server's first, so it gets id 1 and the transfer call to dave gets
        // id 2.
        ASSERT_EQ(callAnsweredByAgent({alice}, "bot#", "Bot"), 1);
        // The ring carries the agent, the target dave, the transfer message and the original
        // caller alice with her name.
        EXPECT_LINES(dave, {"#ringex 2,bot#,,0,\"Bot\",dave,\"please take\",alice,\"Alice A\"\r\n"});
        dave.sendLine("ata 2");
        // The transfer message comes first in call 2 and "transfer 1" second, so Transfer had
        // returned 1 by the time dave answered.
        EXPECT_LINES(dave, {"#con 2,1\r\n", "#login 2,dave,,0,\"Dave D\"\r\n", "#login 2,bot#,,0,\"Bot\"\r\n",
                            agentLine(2, 1, "bot#", "Bot", "please take"), agentLine(2, 2, "bot#", "Bot", "transfer 1")});
        // Nothing of the transfer call reaches alice.
        EXPECT_QUIET(alice);
    }

    // RecMsgs is read from the directory, not from a client: erin never logs in here.
    std::vector<std::string> erinsRecords() const { return recordsMasked(directory.property("User/erin", "RecMsgs")); }
    bool erinHasRecords() const { return !directory.property("User/erin", "RecMsgs").empty(); }
};

TEST_F(AgentTransferTest, TargetTakesTheCaller) {
    LineClient alice = loggedIn("alice");
    LineClient dave = loggedIn("dave");
    ASSERT_NO_FATAL_FAILURE(transferAnsweredByDave(alice, dave));

    // ataex 2 moves dave into call 1: the agent logs out of call 2, call 2 ends with #noc, and
    // dave logs into call 1 beside alice.
    dave.sendLine("ataex 2");
    const std::string daveIn1 = "#login 1,dave,,0,\"Dave D\"\r\n";
    EXPECT_LINES(dave, {kOk, "#logout 2,bot#\r\n", "#ataex 2,1\r\n", "#noc 2\r\n", daveIn1,
                        "#login 1,alice,,0,\"Alice A\"\r\n"});
    // alice sees the agent leave her call and dave join it.
    EXPECT_LINES(alice, {"#logout 1,bot#\r\n", daveIn1});
    // WaitForTransferResult gave 1: the agent has left its call and talks to nobody.
    ASSERT_TRUE(waitUntil([&] { return erinHasRecords(); }));
    // The fourth field is the number given to LeaveMessage, here w = 1.
    EXPECT_EQ(erinsRecords(), (std::vector<std::string>{"1,T,bot#,1,\"done\""}));
    dave.sendLine("msg 1,hello");
    // dave's text is number 2 in call 1, after alice's subject at number 1.
    EXPECT_LINES(dave, {"#msg 1,2,T,dave,,\"Dave D\",,,,\"hello\"\r\n", kOk});
    EXPECT_LINES(alice, {"#msg 1,2,T,dave,,\"Dave D\",,,,\"hello\"\r\n"});
    EXPECT_QUIET(alice);
}

TEST_F(AgentTransferTest, TargetLetsTheTransferCallEnd) {
    LineClient alice = loggedIn("alice");
    LineClient dave = loggedIn("dave");
    ASSERT_NO_FATAL_FAILURE(transferAnsweredByDave(alice, dave));

    // Hanging up the transfer call instead of taking the caller makes WaitForTransferResult give
    // 0.
    dave.sendLine("ath 2");
    EXPECT_LINES(dave, {kOk, "#disc 2\r\n"});
    // WaitForTransferResult gave 0: the agent is still with alice.
    EXPECT_LINES(alice, {agentLine(1, 2, "bot#", "Bot", "result 0")});
    // The script ends after LeaveMessage, so the agent hangs up call 1.
    EXPECT_LINES(alice, hungUpBy(1, "bot#"));
    ASSERT_TRUE(waitUntil([&] { return erinHasRecords(); }));
    EXPECT_EQ(erinsRecords(), (std::vector<std::string>{"1,T,bot#,0,\"done\""}));
    EXPECT_QUIET(dave);
}

// After a transfer call is answered, the agent talks with its target there; GetChat
// gives "" once that call has ended, and the agent is back with its caller.
TEST_F(AgentTest, TalksWithTheTargetInTheTransferCall) {
    // The record's number is Len of the second GetChat, so 0 shows that GetChat returned an empty
    // text once the transfer call had ended.
    addAgent("bot#", "Bot",
             {"r = Transfer(\"dave\", \"consult\")", "t = GetChat", "SetChat(\"heard \" + t)", "t = GetChat",
              "LeaveMessage(\"erin\", Len(t), \"after the transfer call\")", "w = WaitForTransferResult",
              "SetChat(\"back \" + Str(w))"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient dave = loggedIn("dave");
    ASSERT_EQ(callAnsweredByAgent({alice}, "bot#", "Bot"), 1);
    EXPECT_LINES(dave, {"#ringex 2,bot#,,0,\"Bot\",dave,\"consult\",alice,\"Alice A\"\r\n"});
    dave.sendLine("ata 2");
    EXPECT_LINES(dave, {"#con 2,1\r\n", "#login 2,dave,,0,\"Dave D\"\r\n", "#login 2,bot#,,0,\"Bot\"\r\n",
                        agentLine(2, 1, "bot#", "Bot", "consult")});
    dave.sendLine("msg 2,hello");
    EXPECT_LINES(dave, {"#msg 2,2,T,dave,,\"Dave D\",,,,\"hello\"\r\n", kOk, agentLine(2, 3, "bot#", "Bot", "heard hello")});
    // While the agent talks in call 2, alice's text in call 1 must not satisfy its GetChat.
    alice.sendLine("msg 1,still there?");  // said in the other call: not for this GetChat
    EXPECT_LINES(alice, {aliceLine(1, 2, "still there?"), kOk});

    dave.sendLine("ath 2");
    EXPECT_LINES(dave, {kOk, "#disc 2\r\n"});
    // "back 0" is number 3 in call 1 because alice's "still there?" took number 2.
    EXPECT_LINES(alice, {agentLine(1, 3, "bot#", "Bot", "back 0")});
    EXPECT_LINES(alice, hungUpBy(1, "bot#"));
    const auto records = [&] { return recordsMasked(directory.property("User/erin", "RecMsgs")); };
    ASSERT_TRUE(waitUntil([&] { return !records().empty(); }));
    EXPECT_EQ(records(), (std::vector<std::string>{"1,T,bot#,0,\"after the transfer call\""}));
    EXPECT_QUIET(dave);
}

// The script ends while its transfer call holds the agent: it hangs up both calls.
TEST_F(AgentTest, ScriptThatEndsAfterATransferLeavesBothCalls) {
    // Transfer's result is not used; the script ends right after speaking in call 2.
    addAgent("bot#", "Bot", {"Transfer(\"dave\", \"consult\")", "SetChat(\"bye\")"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient dave = loggedIn("dave");
    ASSERT_EQ(callAnsweredByAgent({alice}, "bot#", "Bot"), 1);
    EXPECT_LINES(dave, {"#ringex 2,bot#,,0,\"Bot\",dave,\"consult\",alice,\"Alice A\"\r\n"});
    dave.sendLine("ata 2");
    EXPECT_LINES(dave, {"#con 2,1\r\n", "#login 2,dave,,0,\"Dave D\"\r\n", "#login 2,bot#,,0,\"Bot\"\r\n",
                        agentLine(2, 1, "bot#", "Bot", "consult"), agentLine(2, 2, "bot#", "Bot", "bye")});
    // Ending the script hangs up both calls, and each side is told in its own call.
    EXPECT_LINES(dave, hungUpBy(2, "bot#"));
    EXPECT_LINES(alice, hungUpBy(1, "bot#"));
    EXPECT_QUIET(dave);
    EXPECT_QUIET(alice);
}

// Results show as numbers: waiting without a transfer, a transfer to an unknown id and a message
// to an unknown id each give 0, and a message to erin gives 1.
TEST_F(AgentTest, TransferWaitAndMessageResults) {
    addAgent("bot#", "Bot",
             {"SetChat(\"wait \" + Str(WaitForTransferResult))",
              "SetChat(\"transfer \" + Str(Transfer(\"nobody\", \"x\")))",
              "SetChat(\"message \" + Str(LeaveMessage(\"nobody\", 1, \"x\")))",
              "SetChat(\"message \" + Str(LeaveMessage(\"erin\", 2, \"say \"\"hi\"\", please\")))"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient erin = loggedIn("erin");
    LineClient alice = loggedIn("alice");
    const int call = callAnsweredByAgent({alice}, "bot#", "Bot");
    EXPECT_LINES(alice, {agentLine(call, 2, "bot#", "Bot", "wait 0"), agentLine(call, 3, "bot#", "Bot", "transfer 0"),
                         agentLine(call, 4, "bot#", "Bot", "message 0"), agentLine(call, 5, "bot#", "Bot", "message 1")});
    EXPECT_LINES(alice, hungUpBy(call, "bot#"));
    // erin is logged in, so she is told of the new record with a #newrec line.
    EXPECT_LINES(erin, {"#newrec 0,1,1\r\n"});
    const auto records = [&] { return recordsMasked(directory.property("User/erin", "RecMsgs")); };
    ASSERT_TRUE(waitUntil([&] { return !records().empty(); }));
    // The value say "hi", please is stored quoted, its inner quotes doubled again.
    EXPECT_EQ(records(), (std::vector<std::string>{"1,T,bot#,2,\"say \"\"hi\"\", please\""}));
}

} // namespace
} // namespace nalo::systest
