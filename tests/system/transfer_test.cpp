// Transfers: a staff member hands his customer to another with callex, the new one takes
// over with ataex; refused transfers; the transfer block of the ended call's record.
#include "conversation_fixture.h"

#include <gtest/gtest.h>

namespace nalo::systest {
namespace {

// Directory: group help with bob and IsShowStaffHandle set, group sales with dave and a default
// staff handle, and an empty group with no members.
class TransferTest : public ConversationTest {
protected:
    // The groups are added before any test starts its server, so the server reads them at its
    // start.
    void SetUp() override {
        directory.addGroup("help", {{"UserName", "Help Desk"}, {"IsShowStaffHandle", "1"}}, {"bob"})
            .addGroup("sales", {{"UserName", "Sales"}, {"DefShowStaffHandle", sjis("営業")}}, {"dave"})
            .addGroup("empty", {});
    }
    // alice calls the help desk and bob answers: call 1.
    void answeredHelpCall(LineClient& alice, LineClient& bob) {
        // Calling the group "help/" rings its member bob.
        alice.sendLine("call help/,need help,");
        EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
        EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",help/,\"need help\"\r\n"});
        bob.sendLine("ata 1");
        // bob's login shows his group help/ next to his id.
        EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,help/,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
                           "#msg 1,1,T,alice,,\"Alice A\",,,,\"need help\"\r\n"});
        EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,help/,0,\"Bobby\"\r\n",
                             "#msg 1,1,T,alice,,\"Alice A\",,,,\"need help\"\r\n", kOk});
    }
};

TEST_F(TransferTest, CustomerMovesToTheNewStaffMember) {
    // Taken before the start, to find the month's index records written after it.
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient dave = loggedIn("dave");
    ASSERT_NO_FATAL_FAILURE(answeredHelpCall(alice, bob));

    // callex arguments: the session to hand over, the target, the group shown in the ring, and a
    // quoted subject that may hold a comma.
    bob.sendLine("callex 1,sales/,sales/,\"please, take over\"");
    EXPECT_LINES(bob, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    EXPECT_LINES(dave, {"#ringex 2,bob,help/,0,\"Bobby\",sales/,\"please, take over\",alice,\"Alice A\"\r\n"});
    // The customer is told nothing until somebody takes the transfer over.
    EXPECT_QUIET(alice);

    // A lower bound for the transfer time written into call 1's record.
    const std::time_t transferred = std::time(nullptr);
    dave.sendLine("ataex 2");
    const std::string daveLogin = "#login 1,dave,sales/,0,\"" + sjis("営業") + "\"\r\n";
    // dave joins transfer call 2, which ends at once with #noc, then gets the member list of call
    // 1; his login shows the sales group's default staff handle.
    EXPECT_LINES(dave, {kOk, "#con 2,1\r\n", "#ataex 2,1\r\n", "#noc 2\r\n", daveLogin,
                        "#login 1,alice,,0,\"Alice A\"\r\n"});
    EXPECT_LINES(alice, {"#logout 1,bob\r\n", daveLogin});
    EXPECT_LINES(bob, {"#disc 1\r\n", "#discex 2\r\n"});

    dave.sendLine("msg 1,hello");
    EXPECT_LINES(dave, {"#msg 1,2,T,dave,sales/,\"\",,,,\"hello\"\r\n", kOk});
    EXPECT_LINES(alice, {"#msg 1,2,T,dave,sales/,\"\",,,,\"hello\"\r\n"});
    bob.sendLine("msg 1,still here");
    // bob left call 1 when the transfer was taken, so his message is refused.
    EXPECT_EQ(bob.readLine(), kFailed);
    alice.sendLine("ust 1");
    // ust lists the call's members and closes the list with an empty entry.
    EXPECT_LINES(alice, {"#ust 1,alice,\"Alice A\",\"\"\r\n", "#ust 1,dave,\"Dave D\",\"\"\r\n", "#ust 1,,,\r\n", kOk});
    EXPECT_QUIET(bob);

    alice.sendLine("ath 1");
    EXPECT_LINES(alice, {kOk, "#disc 1\r\n"});
    EXPECT_LINES(dave, {"#logout 1,alice\r\n", "#disc 1\r\n"});

    const auto records = monthIndexRecords(workSpace, before);
    // Transfer call 2 ended when dave took over, so its record comes before call 1's.
    ASSERT_EQ(records.size(), 2u);  // the transfer call ended first
    const auto transfer = rawFields(records[0]);
    ASSERT_EQ(transfer.size(), 81u);
    EXPECT_EQ(transfer[0], "2");
    // Field 3 is 0 for the transfer call: nothing was said in it.
    EXPECT_EQ(transfer[3], "0");  // nothing was said in it
    // Fields 10 to 14 hold the requester: id, a 0 field, name, subject and address.
    EXPECT_EQ(std::vector<std::string>(transfer.begin() + 10, transfer.begin() + 15),
              (std::vector<std::string>{"bob", "0", "\"Bobby\"", "\"please, take over\"", "127.0.0.1"}));
    // Fields 20 to 22 hold the target group and its name; no staff member is given for a transfer
    // call.
    EXPECT_EQ(std::vector<std::string>(transfer.begin() + 20, transfer.begin() + 23),
              (std::vector<std::string>{"sales/", "\"Sales\"", ""}));
    // Fifty commas before CRLF leave fields 31 to 79 empty: the transfer call itself records no
    // transfers.
    EXPECT_TRUE(records[0].ends_with(std::string(50, ',') + "\r\n"));

    const auto call = rawFields(records[1]);
    ASSERT_EQ(call.size(), 81u);
    EXPECT_EQ(call[0], "1");
    EXPECT_EQ(std::vector<std::string>(call.begin() + 10, call.begin() + 15),
              (std::vector<std::string>{"alice", "0", "\"Alice A\"", "\"need help\"", "127.0.0.1"}));
    EXPECT_EQ(std::vector<std::string>(call.begin() + 20, call.begin() + 25),
              (std::vector<std::string>{"help/", "\"Help Desk\"", "bob", "\"Bobby\"", "127.0.0.1"}));
    // Field 30 opens the first transfer block with the time of the transfer.
    const std::string& time = call[30];
    EXPECT_GE(std::stol(time), transferred);
    EXPECT_LE(std::stol(time), std::time(nullptr));
    // Each block has ten fields: time, transfer call id, group, group name, staff id, staff name,
    // address and three empty fields.
    std::vector<std::string> blocks = {time, "2", "sales/", "\"Sales\"", "dave", "\"Dave D\"", "127.0.0.1", "", "", ""};
    // Filling up to 50 adds 40 empty strings, which are the four unused blocks.
    blocks.resize(50);  // four blocks of empty fields follow
    // The text after the last comma of a record is its CRLF.
    blocks.push_back("\r\n");
    EXPECT_EQ(std::vector<std::string>(call.begin() + 30, call.end()), blocks);
}

TEST_F(TransferTest, ConsultFirstThenTakeOver) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient dave = loggedIn("dave");
    ASSERT_NO_FATAL_FAILURE(answeredHelpCall(alice, bob));
    // The third argument is empty, so the ring carries sales/ itself as the group.
    bob.sendLine("callex 1,sales/,,consult");  // no group for the ring: the group target rings as itself
    EXPECT_LINES(bob, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    EXPECT_LINES(dave, {"#ringex 2,bob,help/,0,\"Bobby\",sales/,\"consult\",alice,\"Alice A\"\r\n"});

    // With ata, dave answers call 2 as an ordinary call: bob and dave talk while alice waits in
    // call 1.
    dave.sendLine("ata 2");  // bob and dave talk first
    const std::string daveIn2 = "#login 2,dave,sales/,0,\"" + sjis("営業") + "\"\r\n";
    // The subject becomes message 1 of call 2, sent in bob's name with an empty name field.
    const std::string subject = "#msg 2,1,T,bob,help/,\"\",,,,\"consult\"\r\n";
    EXPECT_LINES(dave, {"#con 2,1\r\n", daveIn2, "#login 2,bob,help/,0,\"Bobby\"\r\n", subject});
    EXPECT_LINES(bob, {"#con 2,1\r\n", "#login 2,bob,help/,0,\"Bobby\"\r\n", daveIn2, subject, kOk});

    // ataex on a call that dave already answered sends no #con, and he sees bob leave call 2
    // first.
    dave.sendLine("ataex 2");  // an answered transfer call: no #con, and dave is told bob left it
    const std::string daveIn1 = "#login 1,dave,sales/,0,\"" + sjis("営業") + "\"\r\n";
    EXPECT_LINES(dave, {kOk, "#logout 2,bob\r\n", "#ataex 2,1\r\n", "#noc 2\r\n", daveIn1,
                        "#login 1,alice,,0,\"Alice A\"\r\n"});
    EXPECT_LINES(alice, {"#logout 1,bob\r\n", daveIn1});
    EXPECT_LINES(bob, {"#disc 1\r\n", "#discex 2\r\n"});
    EXPECT_QUIET(bob);
    dave.sendLine("msg 2,gone?");
    // Call 2 ended with the takeover, so a message to it fails.
    EXPECT_EQ(dave.readLine(), kFailed);
}

TEST_F(TransferTest, OnlyTheFirstFiveTransfersAreRecorded) {
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient dave = loggedIn("dave");
    ASSERT_NO_FATAL_FAILURE(answeredHelpCall(alice, bob));

    // bob hands alice to dave, dave back to bob, and so on: six transfers, calls 2 to 7
    for (int transfer = 2; transfer <= 7; ++transfer) {
        // Transfers 2, 4 and 6 go from bob to dave, and 3, 5 and 7 from dave back to bob.
        SCOPED_TRACE("transfer call " + std::to_string(transfer));
        const bool toDave = transfer % 2 == 0;
        LineClient& from = toDave ? bob : dave;
        LineClient& to = toDave ? dave : bob;
        const std::string id = std::to_string(transfer);
        // Empty ring group and subject: only the transfer target is given.
        from.sendLine("callex 1," + std::string(toDave ? "sales/" : "help/") + ",,");
        expectLines(from, {"+OK " + id + "\r\n", "#cmurl " + id + ",,,\r\n"});
        // Only the start of the ring is checked, because its text changes with who hands over.
        EXPECT_TRUE(to.readLine().starts_with("#ringex " + id + ","));
        to.sendLine("ataex " + id);
        expectLines(to, {kOk, "#con " + id + ",1\r\n", "#ataex " + id + ",1\r\n", "#noc " + id + "\r\n"});
        // The taker's login line shows his group's handle, which differs between bob and dave.
        EXPECT_TRUE(to.readLine().starts_with("#login 1,"));
        EXPECT_EQ(to.readLine(), "#login 1,alice,,0,\"Alice A\"\r\n");
        expectLines(from, {"#disc 1\r\n", "#discex " + id + "\r\n"});
        EXPECT_EQ(alice.readLine(), std::string("#logout 1,") + (toDave ? "bob" : "dave") + "\r\n");
        EXPECT_TRUE(alice.readLine().starts_with(std::string("#login 1,") + (toDave ? "dave" : "bob") + ","));
    }
    alice.sendLine("ath 1");
    EXPECT_LINES(alice, {kOk, "#disc 1\r\n"});
    // Record of call 1, the customer's call, which holds the transfer blocks.
    const auto fields = rawFields(monthIndexRecord(workSpace, before, 1));
    ASSERT_EQ(fields.size(), 81u);
    for (int block = 0; block < 5; ++block) {
        SCOPED_TRACE("block " + std::to_string(block + 1));
        // Block n starts at field 30 + 10·n; for example the second block (n = 1) takes fields 40
        // to 49, transfer call 3 to help/ and bob. Its time field is not compared.
        const auto first = fields.begin() + 30 + 10 * block;
        const bool toDave = block % 2 == 0;
        // Five blocks fill fields 30 to 79, so the sixth transfer (call 7) is not in the record.
        EXPECT_EQ(std::vector<std::string>(first + 1, first + 10),
                  (std::vector<std::string>{std::to_string(block + 2), toDave ? "sales/" : "help/",
                                            toDave ? "\"Sales\"" : "\"Help Desk\"", toDave ? "dave" : "bob",
                                            toDave ? "\"Dave D\"" : "\"Bobby\"", "127.0.0.1", "", "", ""}));
    }
}

TEST_F(TransferTest, TakingOverAnUnansweredCallIsRefused) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient dave = loggedIn("dave");
    alice.sendLine("call help/,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",help/,\"\"\r\n"});
    // bob has only been rung, yet his callex is accepted and rings dave.
    bob.sendLine("callex 1,sales/,sales/,");  // bob is only rung: his transfer call may ring
    EXPECT_LINES(bob, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    EXPECT_LINES(dave, {"#ringex 2,bob,help/,0,\"Bobby\",sales/,\"\",alice,\"Alice A\"\r\n"});
    dave.sendLine("ataex 2");
    // Call 1 was never answered, so nobody is in it to hand over, and the takeover fails.
    EXPECT_EQ(dave.readLine(), kFailed);
    EXPECT_QUIET(alice);
    EXPECT_QUIET(bob);
}

TEST_F(TransferTest, TheRequesterCannotTakeOverItsOwnTransfer) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    ASSERT_NO_FATAL_FAILURE(answeredHelpCall(alice, bob));
    // A user id as target: carol's ring has no group.
    bob.sendLine("callex 1,carol,,x");
    EXPECT_LINES(bob, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    EXPECT_LINES(carol, {"#ringex 2,bob,help/,0,\"Bobby\",carol,\"x\",alice,\"Alice A\"\r\n"});

    bob.sendLine("ataex 2");
    // The requester bob is refused, and nobody else is told anything.
    EXPECT_EQ(bob.readLine(), kFailed);
    EXPECT_QUIET(alice);
    EXPECT_QUIET(carol);

    // The refusal leaves call 2 ringing, so carol can still take it.
    carol.sendLine("ataex 2");  // the transfer is still there for the one it rings
    EXPECT_LINES(carol, {kOk, "#con 2,1\r\n", "#ataex 2,1\r\n", "#noc 2\r\n", "#login 1,carol,,0,\"Carol C\"\r\n",
                         "#login 1,alice,,0,\"Alice A\"\r\n"});
    EXPECT_LINES(alice, {"#logout 1,bob\r\n", "#login 1,carol,,0,\"Carol C\"\r\n"});
    EXPECT_LINES(bob, {"#disc 1\r\n", "#discex 2\r\n"});
}

TEST_F(TransferTest, RefusedTransfers) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    LineClient erin = loggedIn("erin");
    ASSERT_NO_FATAL_FAILURE(answeredHelpCall(alice, bob));
    // Call 2 has only erin in it, with no customer to hand over.
    erin.sendLine("call empty/,,");  // call 2: erin alone, nobody to hand over
    EXPECT_LINES(erin, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});

    struct Refusal {
        // The refusal's sender is a reference to one of the test's clients, so each line goes out
        // on that connection.
        LineClient& sender;
        std::string line;
        const char* eventCode;
        std::string eventText;
    };
    // In order: the target is not logged in, session 9 does not exist, carol is not in call 1, and
    // call 2 has nobody but erin.
    const std::vector<Refusal> refusals = {
        {bob, "callex 1,nobody,,", "030001",
         "呼び出し先のIDが無効かログインしていません。ID:bob IP:127.0.0.1 CallID:nobody"},
        {bob, "callex 9,sales/,,", "030002", "転送元のセッションIDが無効です。ID:bob IP:127.0.0.1 SessionID:9"},
        {carol, "callex 1,sales/,,", "030003", "転送元のセッションに依頼者のIDが見つかりません。ID:carol IP:127.0.0.1"},
        {erin, "callex 2,sales/,,", "030004", "転送元のセッションに転送者のIDが見つかりません。ID:erin IP:127.0.0.1"},
    };
    for (const Refusal& refusal : refusals) {
        refusal.sender.sendLine(refusal.line);
        EXPECT_EQ(refusal.sender.readLine(), kFailed) << refusal.line;
        // Waits until an event with this code has been written before its text is read.
        ASSERT_TRUE(waitForEvents(refusal.eventCode)) << refusal.line;
        // The expected text goes through sjis before it is compared with the event text.
        EXPECT_EQ(eventsWithCode(refusal.eventCode)[0].text, sjis(refusal.eventText));
    }

    // Call 1 is not a transfer call, call 2 is erin's ordinary call, call 9 does not exist, and
    // one line has no id at all.
    for (const char* line : {"ataex 1", "ataex 2", "ataex 9", "ataex"}) {  // no transfer call of carol's
        carol.sendLine(line);
        EXPECT_EQ(carol.readLine(), kFailed) << line;
    }
    EXPECT_QUIET(alice);
    EXPECT_QUIET(bob);
}

} // namespace
} // namespace nalo::systest
