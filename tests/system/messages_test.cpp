// Messages in a call: numbering across welcome texts and the subject, quoting of texts
// and names, refused messages, input indications, and system broadcasts.
#include "conversation_fixture.h"

#include <gtest/gtest.h>

namespace nalo::systest {
namespace {

class MessagesTest : public ConversationTest {
protected:
    // alice calls bob with no subject and bob answers: call 1.
    void answeredCall(LineClient& alice, LineClient& bob) {
        // An empty subject shows as "" in #ring. After ata, each side gets #con and then one
        // #login per member, its own line first.
        alice.sendLine("call bob,,");
        EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
        EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",bob,\"\"\r\n"});
        bob.sendLine("ata 1");
        EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n"});
        EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,,0,\"Bobby\"\r\n"});
    }
};

TEST_F(MessagesTest, NumbersRunAcrossWelcomeTextsAndTheSubject) {
    // help is a group holding bob, with a wait text and a first welcome text. A call to "help/"
    // rings its members.
    directory.addGroup("help",
                       {{"UserWelcomeWait", sjis("お待ちください")}, {"UserWelcomeMessage1", sjis("いらっしゃいませ")}},
                       {"bob"});
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");

    alice.sendLine("call help/,my subject,");
    // The wait text goes to the caller alone, as message 1 with empty sender fields, before anyone
    // answers.
    auto aliceGot = expectLines(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n",
                                        "#msg 1,1,T,,,\"\",,,,\"" + sjis("お待ちください") + "\"\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",help/,\"my subject\"\r\n"});

    bob.sendLine("ata 1");  // the welcome text comes from bob, the subject from alice
    // The welcome text is message 2, from bob as help/, and the subject is message 3, from alice.
    // bob gets his +OK between the two, alice after both.
    const std::string greeting = "#msg 1,2,T,bob,help/,\"\",,,,\"" + sjis("いらっしゃいませ") + "\"\r\n";
    const std::string subject = "#msg 1,3,T,alice,,\"Alice A\",,,,\"my subject\"\r\n";
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,help/,0,\"\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", greeting,
                       kOk, subject});
    // aliceGot collects every line alice received, so that msgLines can pick out the messages for
    // the chat-log check.
    for (std::string& line : expectLines(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
                                                 "#login 1,bob,help/,0,\"\"\r\n", greeting, subject, kOk}))
        aliceGot.push_back(line);

    alice.sendLine("msg 1,thanks");
    for (std::string& line : expectLines(alice, {"#msg 1,4,T,alice,,\"Alice A\",,,,\"thanks\"\r\n", kOk}))
        aliceGot.push_back(line);
    EXPECT_LINES(bob, {"#msg 1,4,T,alice,,\"Alice A\",,,,\"thanks\"\r\n"});

    alice.sendLine("ath 1");  // the chat log holds every message, the one to alice alone too
    EXPECT_LINES(alice, {kOk, "#disc 1\r\n"});
    // before is taken before the server starts, so that chatLogFile can locate the log of call 1
    // from that time.
    EXPECT_EQ(workSpace.readFile(chatLogFile(before, 1)), chatLogText(msgLines(aliceGot)));
}

// The sender's name is taken for every message: an edit of the property file by another
// program (even one of the same size) shows in the next message, and so does hiding it.
TEST_F(MessagesTest, TheNameFollowsEditsOfThePropertyFile) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    answeredCall(alice, bob);
    // Each step optionally edits alice's property file and then sends one message. The last step
    // sets UserHandleNameOpen to 0 and expects an empty name.
    const std::vector<std::pair<Properties, std::string>> steps = {
        {{}, "Alice A"},
        {{{"UserHandleName", "Alice B"}}, "Alice B"},
        {{{"UserHandleName", "Alicia"}}, "Alicia"},
        {{{"UserHandleNameOpen", "0"}}, ""},
    };
    int number = 0;
    for (const auto& [edit, name] : steps) {
        if (!edit.empty()) directory.setProperties("User/alice", edit);
        alice.sendLine("msg 1,hi");
        // Messages in the call are numbered from 1 in order, so ++number tracks them across the
        // steps.
        const std::string expected = "#msg 1," + std::to_string(++number) + ",T,alice,,\"" + name + "\",,,,\"hi\"\r\n";
        EXPECT_LINES(alice, {expected, kOk});
        EXPECT_LINES(bob, {expected});
    }
}

TEST_F(MessagesTest, QuotesInTextsAndNamesAreDoubled) {
    // A double quote inside a name is doubled within the quoted field, as the #login lines below
    // show.
    directory.setProperties("User/bob", {{"UserHandleName", "Bob \"B\""}});
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    alice.sendLine("call bob,,");
    EXPECT_LINES(alice, {"+OK 1\r\n", "#cmurl 1,,,\r\n"});
    EXPECT_LINES(bob, {"#ring 1,alice,,0,\"Alice A\",bob,\"\"\r\n"});
    bob.sendLine("ata 1");
    EXPECT_LINES(bob, {"#con 1,1\r\n", "#login 1,bob,,0,\"Bob \"\"B\"\"\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n"});
    EXPECT_LINES(alice, {"#con 1,1\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#login 1,bob,,0,\"Bob \"\"B\"\"\"\r\n"});

    const std::string kanji = sjis("表示");  // a second byte 0x5C stays as it is
    // Each pair is the msg arguments and the expected sender and text fields. A quoted text keeps
    // its comma and its doubled quotes, while an unquoted text stops at its first comma.
    const std::vector<std::pair<std::string, std::string>> sent = {
        {"1,\"say \"\"hi\"\", ok\"", "alice,,\"Alice A\",,,,\"say \"\"hi\"\", ok\""},
        {"1,a,b", "alice,,\"Alice A\",,,,\"a\""},  // an unquoted text ends at its comma
        {"1," + kanji, "alice,,\"Alice A\",,,,\"" + kanji + "\""},
    };
    std::vector<std::string> lines;
    int number = 0;
    for (const auto& [arguments, fields] : sent) {
        alice.sendLine("msg " + arguments);
        const std::string expected = "#msg 1," + std::to_string(++number) + ",T," + fields + "\r\n";
        // Only the #msg line is kept for the chat-log comparison, not the +OK.
        lines.push_back(expectLines(alice, {expected, kOk})[0]);
        EXPECT_LINES(bob, {expected});
    }
    // A text that is one quote character is sent quoted as four quotes and comes back the same
    // way, as message 4 from bob.
    bob.sendLine("msg 1,\"\"\"\"");
    lines.push_back(expectLines(bob, {"#msg 1,4,T,bob,,\"Bob \"\"B\"\"\",,,,\"\"\"\"\r\n", kOk})[0]);
    EXPECT_LINES(alice, {"#msg 1,4,T,bob,,\"Bob \"\"B\"\"\",,,,\"\"\"\"\r\n"});

    alice.sendLine("ath 1");
    EXPECT_LINES(alice, {kOk, "#disc 1\r\n"});
    EXPECT_EQ(workSpace.readFile(chatLogFile(before, 1)), chatLogText(lines));
}

TEST_F(MessagesTest, RefusedMessagesTakeNoNumber) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    ASSERT_NO_FATAL_FAILURE(answeredCall(alice, bob));

    // Call number 0, a non-number, an unknown call, a missing argument and a user outside the call
    // are each refused, for both msg and inp.
    const std::vector<std::pair<LineClient*, const char*>> refused = {
        {&alice, "msg 0,x"}, {&alice, "msg x,y"},  {&alice, "msg 9,x"}, {&alice, "msg"},
        {&carol, "msg 1,x"}, {&alice, "inp 0,x"},  {&alice, "inp abc"}, {&alice, "inp 9,x"},
        {&carol, "inp 1,x"},
    };
    for (const auto& [client, line] : refused) {
        client->sendLine(line);
        EXPECT_EQ(client->readLine(), kFailed) << line;
    }
    // No refused line took a number, so the first accepted message is number 1.
    alice.sendLine("msg 1,first");
    EXPECT_LINES(alice, {"#msg 1,1,T,alice,,\"Alice A\",,,,\"first\"\r\n", kOk});
    EXPECT_LINES(bob, {"#msg 1,1,T,alice,,\"Alice A\",,,,\"first\"\r\n"});
    // carol is not in the call and receives nothing.
    EXPECT_QUIET(carol);
}

TEST_F(MessagesTest, InputIndicationPassesTheRestOnWithoutReplyOrNumber) {
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    ASSERT_NO_FATAL_FAILURE(answeredCall(alice, bob));

    // inp passes its arguments after the call number on unchanged to every member, the sender
    // included, with no +OK and no message number.
    bob.sendLine("inp 1,typing,\"x, y\"");
    EXPECT_LINES(bob, {"#inp 1,bob,typing,\"x, y\"\r\n"});
    EXPECT_LINES(alice, {"#inp 1,bob,typing,\"x, y\"\r\n"});
    EXPECT_QUIET(bob);
    bob.sendLine("msg 1,done");
    EXPECT_LINES(bob, {"#msg 1,1,T,bob,,\"Bobby\",,,,\"done\"\r\n", kOk});
    EXPECT_LINES(alice, {"#msg 1,1,T,bob,,\"Bobby\",,,,\"done\"\r\n"});
    bob.sendLine("ath 1");
    EXPECT_LINES(bob, {kOk, "#disc 1\r\n"});
    const std::string log = workSpace.readFile(chatLogFile(before, 1)).value_or("");
    // The input indication leaves no trace in the chat log.
    EXPECT_EQ(log.find("typing"), std::string::npos) << log;
}

class BroadcastTest : public ConversationTest {};

TEST_F(BroadcastTest, EverybodyLoggedInExceptAgents) {
    directory.addAgent("bot#", {{"UserHandleName", "Bot"}});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");
    LineClient greeted = connectGreeted();  // not logged in

    // An empty target sends to everyone logged in. The quoted text keeps its comma, and the
    // #sysmsg line puts the title after the text.
    carol.sendLine("sysmsg ,1,Notice,\"Restart at 5, sorry\"");
    const std::string line = "#sysmsg 0,1,0,0,0,,,\"Restart at 5, sorry\",\"Notice\"\r\n";
    EXPECT_LINES(carol, {line, kOk});
    EXPECT_LINES(alice, {line});
    EXPECT_LINES(bob, {line});
    // The goodbye, read as the next line, shows the greeted client received no #sysmsg before it.
    greeted.sendLine("quit");
    EXPECT_EQ(greeted.readLine(), kGoodbyeLine);
    ASSERT_TRUE(waitForEvents("000040"));
    // The event counts 3 receivers: alice, bob and carol.
    EXPECT_EQ(eventsWithCode("000040")[0].text, sjis("BCMが3人に送信されました。ID: Title:Notice"));

    // Types 3 and -1, an empty text and a line without a text field are each refused, and nothing
    // reaches alice.
    for (const char* refused : {"sysmsg ,3,T,x", "sysmsg ,-1,T,x", "sysmsg ,0,T,", "sysmsg bob,0,T"}) {
        carol.sendLine(refused);
        EXPECT_EQ(carol.readLine(), kFailed) << refused;
    }
    EXPECT_QUIET(alice);
}

TEST_F(BroadcastTest, ToOneUserAGroupsStaffOrAPartysCall) {
    // dave belongs to help but never logs in, so help/ reaches two users. lobby@ has no call yet
    // and reaches nobody.
    directory.addGroup("help", {}, {"bob", "dave", "carol"}).addParty("lobby", {});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    LineClient carol = loggedIn("carol");

    struct Case {
        const char* target;
        std::vector<LineClient*> receivers;
        int count;
    };
    const std::vector<Case> cases = {
        {"bob", {&bob}, 1}, {"nobody", {}, 0}, {"help/", {&bob, &carol}, 2}, {"lobby@", {}, 0},
    };
    std::size_t logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        alice.sendLine("sysmsg " + std::string(c.target) + ",2,,hello");
        expectLines(alice, {kOk});
        for (LineClient* receiver : c.receivers) expectLines(*receiver, {"#sysmsg 0,2,0,0,0,,,\"hello\",\"\"\r\n"});
        // Each case adds one 000040 event, so the wait uses the running count.
        ASSERT_TRUE(waitForEvents("000040", ++logged));
        EXPECT_EQ(eventsWithCode("000040").back().text,
                  sjis("BCMが") + std::to_string(c.count) + sjis("人に送信されました。ID:") + c.target + " Title:");
    }
    sync(bob);
    sync(carol);

    // Once carol's call to the party exists, a sysmsg to lobby@ reaches only carol, the call's
    // member, and the event counts 1.
    carol.sendLine("call lobby@,,");  // now the party has a call
    EXPECT_LINES(carol, {"+OK 1\r\n", "#cmurl 1,,,\r\n", "#con 1,0\r\n", "#login 1,carol,,0,\"Carol C\"\r\n",
                         "#state lobby@,1,1,\"\"\r\n"});
    EXPECT_LINES(alice, {"#state lobby@,1,1,\"\"\r\n"});
    EXPECT_LINES(bob, {"#state lobby@,1,1,\"\"\r\n"});
    alice.sendLine("sysmsg lobby@,0,News,hi party");
    EXPECT_LINES(alice, {kOk});
    EXPECT_LINES(carol, {"#sysmsg 0,0,0,0,0,,,\"hi party\",\"News\"\r\n"});
    EXPECT_QUIET(bob);
    ASSERT_TRUE(waitForEvents("000040", cases.size() + 1));
    EXPECT_EQ(eventsWithCode("000040").back().text, sjis("BCMが1人に送信されました。ID:lobby@ Title:News"));
}

} // namespace
} // namespace nalo::systest
