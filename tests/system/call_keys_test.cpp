// Multi-server mode: calls go on over call connections that present the key handed out
// with #callkey, #ringkey or #ringexkey; wrong, used and stale keys are refused; a call
// connection that closes hangs up its call only.
#include "conversation_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace nalo::systest {
namespace {

// A key line taken apart: the key, and what follows it (with the line end).
struct KeyLine {
    std::string key;
    std::string rest;
};

// The key with another last character of its random part.
std::string withWrongRandomPart(const std::string& key) {
    std::string wrong = key;
    if (!wrong.empty()) wrong.back() = wrong.back() == '0' ? '1' : '0';
    return wrong;
}

// A server count of 2 gives the multi-server mode in which keys are handed out. The group help has
// bob and carol, who are rung for it.
class CallKeysTest : public ConversationTest {
protected:
    void SetUp() override {
        workSpace.setSetting("SeverInfo", "AdminServerCount", 2);
        directory.addGroup("help", {{"UserName", "Help Desk"}}, {"bob", "carol"});
    }

    // A login finished on a second connection with the connection key; the first closes.
    LineClient loggedInByKey(std::string_view id) {
        // The first connection logs in and receives its connection key. A second greeted
        // connection presents that key with conkey and gets OK. The server then closes the first
        // connection without sending it anything more, and the second serves as the login from
        // then on.
        LineClient first = connectGreeted();
        const std::string key = connectionKeyOf(first, id);
        LineClient second = connectGreeted();
        second.sendLine("conkey " + key);
        EXPECT_EQ(second.readLine(), kOk);
        EXPECT_EQ(first.readUntilClosed(), "");
        return second;
    }
    // Sends user and password; the connection then waits for its key on another one.
    std::string connectionKeyOf(LineClient& client, std::string_view id) {
        logIn(client, id, id);
        const std::string line = client.readLine();
        const std::string head = "#conkey 0,127.0.0.1," + std::to_string(port()) + ",";
        EXPECT_TRUE(line.starts_with(head)) << line;
        return line.starts_with(head) ? line.substr(head.size(), line.size() - head.size() - 2) : "";
    }

    // Reads "<name> <callId>,127.0.0.1,<port>,<key><rest>" and checks that the key is
    // "slot.callId.id.RANDOM" with 16 upper-case hexadecimal digits.
    KeyLine readKeyLine(LineClient& client, const std::string& name, int callId, const std::string& id) {
        const std::string line = client.readLine();
        const std::string head = name + " " + std::to_string(callId) + ",127.0.0.1," + std::to_string(port()) + ",";
        EXPECT_TRUE(line.starts_with(head)) << line;
        if (!line.starts_with(head)) return {};
        const std::string tail = line.substr(head.size());
        // The key ends at the first comma or CR, and rest starts with that character. After a ring
        // key that is ",alice,bob,\"\",\"hello\"\r\n".
        const std::size_t end = tail.find_first_of(",\r");
        KeyLine keyLine{tail.substr(0, end), tail.substr(end)};
        // The id goes into the pattern as written, between the call id and the 16 hexadecimal
        // digits.
        const std::regex form("[0-9]+\\." + std::to_string(callId) + "\\." + id + "\\.[0-9A-F]{16}");
        EXPECT_TRUE(std::regex_match(keyLine.key, form)) << keyLine.key;
        return keyLine;
    }

    // `login` places a call and receives its key.
    std::string placeCall(LineClient& login, const std::string& arguments, int callId, const std::string& id) {
        login.sendLine("call " + arguments);
        const std::string number = std::to_string(callId);
        EXPECT_LINES(login, {"+OK " + number + "\r\n", "#cmurl " + number + ",,,\r\n"});
        // The call key follows right after the +OK and #cmurl lines.
        return readKeyLine(login, "#callkey", callId, id).key;
    }

    // A new connection that presents the key with `command` and is taken on.
    LineClient callConnection(const std::string& command, const std::string& key, int callId) {
        // The connection never logs in; presenting the key alone gets it taken on for the call.
        LineClient connection = connectGreeted();
        connection.sendLine(command + " " + key);
        EXPECT_EQ(connection.readLine(), "+OK " + std::to_string(callId) + "\r\n");
        return connection;
    }

    // The answerer's call connection sends ata; both sides learn who is there, and the
    // subject, when there is one, goes out as the caller's first message.
    void answer(LineClient& answerer, LineClient& caller, int callId, const std::string& answererLogin,
                const std::string& callerLogin, const std::string& subjectMsg = "") {
        // Both connections get the connect line. The answerer then sees its own login before the
        // caller's, and the caller sees its own login first. With a subject, both also get it as a
        // message, and the caller gets one more OK after it.
        const std::string con = "#con " + std::to_string(callId) + ",1\r\n";
        answerer.sendLine("ata " + std::to_string(callId));
        std::vector<std::string> answererLines = {con, answererLogin, callerLogin};
        std::vector<std::string> callerLines = {con, callerLogin, answererLogin};
        if (!subjectMsg.empty()) {
            answererLines.push_back(subjectMsg);
            callerLines.insert(callerLines.end(), {subjectMsg, kOk});
        }
        EXPECT_LINES(answerer, answererLines);
        EXPECT_LINES(caller, callerLines);
    }
};

TEST_F(CallKeysTest, OneToOneCallIsCarriedOnCallConnections) {
    // The time taken before the start picks the month whose call index is read at the end.
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    // The key for alice's call comes on her login, but bob is rung only after alice's call
    // connection presents it. From then on the call runs on the two call connections, and both
    // logins stay quiet.
    LineClient aliceLogin = loggedInByKey("alice");
    LineClient bobLogin = loggedInByKey("bob");

    const std::string aliceKey = placeCall(aliceLogin, "bob,hello,Al", 1, "alice");
    EXPECT_QUIET(bobLogin);  // nobody is rung before the caller's connection comes
    LineClient aliceCall = callConnection("callkey", aliceKey, 1);
    const KeyLine ring = readKeyLine(bobLogin, "#ringkey", 1, "bob");
    EXPECT_EQ(ring.rest, ",alice,bob,\"\",\"hello\"\r\n");
    LineClient bobCall = callConnection("ringkey", ring.key, 1);

    answer(bobCall, aliceCall, 1, "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
           "#msg 1,1,T,alice,,\"Alice A\",,,,\"hello\"\r\n");
    bobCall.sendLine("msg 1,hi there");
    EXPECT_LINES(bobCall, {"#msg 1,2,T,bob,,\"Bobby\",,,,\"hi there\"\r\n", kOk});
    EXPECT_LINES(aliceCall, {"#msg 1,2,T,bob,,\"Bobby\",,,,\"hi there\"\r\n"});
    aliceCall.sendLine("ust 1");
    EXPECT_LINES(aliceCall, {"#ust 1,alice,\"Alice A\",\"\"\r\n", "#ust 1,bob,\"Bobby\",\"\"\r\n", "#ust 1,,,\r\n", kOk});

    aliceCall.sendLine("ath 1");
    EXPECT_LINES(aliceCall, {kOk, "#disc 1\r\n"});
    EXPECT_LINES(bobCall, {"#logout 1,alice\r\n", "#disc 1\r\n"});
    EXPECT_QUIET(aliceLogin);
    EXPECT_QUIET(bobLogin);

    // Fields 10 to 14 of call 1's record hold alice's id, 0, her quoted name, the subject and the
    // address.
    const auto record = rawFields(monthIndexRecord(workSpace, before, 1));
    ASSERT_GE(record.size(), 15u);
    EXPECT_EQ(std::vector<std::string>(record.begin() + 10, record.begin() + 15),
              (std::vector<std::string>{"alice", "0", "\"Alice A\"", "\"hello\"", "127.0.0.1"}));
}

TEST_F(CallKeysTest, GroupCallRingsEachStaffMemberWithAKeyOfHisOwn) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient aliceLogin = loggedInByKey("alice");
    LineClient bobLogin = loggedInByKey("bob");
    LineClient carolLogin = loggedInByKey("carol");

    const std::string aliceKey = placeCall(aliceLogin, "help/,question,", 1, "alice");
    LineClient aliceCall = callConnection("callkey", aliceKey, 1);
    const KeyLine bobRing = readKeyLine(bobLogin, "#ringkey", 1, "bob");
    const KeyLine carolRing = readKeyLine(carolLogin, "#ringkey", 1, "carol");
    EXPECT_EQ(bobRing.rest, ",alice,help/,\"\",\"question\"\r\n");
    EXPECT_EQ(carolRing.rest, bobRing.rest);
    // The random parts after the last dot differ, so one member's key cannot take another's ring.
    EXPECT_NE(bobRing.key.substr(bobRing.key.rfind('.')), carolRing.key.substr(carolRing.key.rfind('.')));

    LineClient carolCall = callConnection("ringkey", carolRing.key, 1);
    answer(carolCall, aliceCall, 1, "#login 1,carol,,0,\"Carol C\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
           "#msg 1,1,T,alice,,\"Alice A\",,,,\"question\"\r\n");
    // Once carol answers, bob's ring ends with #noc, and his key is refused from then on.
    EXPECT_LINES(bobLogin, {"#noc 1\r\n"});
    LineClient late = connectGreeted();  // bob's ring is over
    late.sendLine("ringkey " + bobRing.key);
    EXPECT_EQ(late.readLine(), kFailed);

    carolCall.sendLine("msg 1,how can I help?");
    EXPECT_LINES(carolCall, {"#msg 1,2,T,carol,,\"Carol C\",,,,\"how can I help?\"\r\n", kOk});
    EXPECT_LINES(aliceCall, {"#msg 1,2,T,carol,,\"Carol C\",,,,\"how can I help?\"\r\n"});
    carolCall.sendLine("ath 1");
    EXPECT_LINES(carolCall, {kOk, "#disc 1\r\n"});
    EXPECT_LINES(aliceCall, {"#logout 1,carol\r\n", "#disc 1\r\n"});
    EXPECT_QUIET(aliceLogin);
    EXPECT_QUIET(carolLogin);
}

TEST_F(CallKeysTest, StaffMemberWhoRefusesTheCallerIsRungOnTheKeyPath) {
    // Carol's list names alice before the start. The ring still reaches carol with the usual key
    // line, and alice's call connection hears nothing while it waits.
    directory.writeList("User/carol/184.ini", {"alice"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient aliceLogin = loggedInByKey("alice");
    LineClient carolLogin = loggedInByKey("carol");

    LineClient aliceCall = callConnection("callkey", placeCall(aliceLogin, "help/,,", 1, "alice"), 1);
    EXPECT_EQ(readKeyLine(carolLogin, "#ringkey", 1, "carol").rest, ",alice,help/,\"\",\"\"\r\n");
    EXPECT_QUIET(aliceCall);
}

TEST_F(CallKeysTest, PartyIsJoinedOverCallConnections) {
    directory.addParty("lobby", {{"UserName", "Lobby"}, {"UserWelcomeMessage1", "welcome"}});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient aliceLogin = loggedInByKey("alice");
    LineClient bobLogin = loggedInByKey("bob");
    // The party's presence line, with its participant count, goes to every login.
    const auto presence = [](int participants) {
        return "#state lobby@," + std::to_string(participants) + ",1,\"\"\r\n";
    };

    LineClient aliceCall = callConnection("callkey", placeCall(aliceLogin, "lobby@,hi all,", 1, "alice"), 1);
    // A party connects at once (#con 1,0) without anyone answering. The welcome comes first as
    // message 1, then alice's subject as message 2.
    EXPECT_LINES(aliceCall, {"#con 1,0\r\n", "#login 1,alice,,0,\"Alice A\"\r\n", "#msg 1,1,T,,,\"\",,,,\"welcome\"\r\n",
                             "#msg 1,2,T,alice,,\"Alice A\",,,,\"hi all\"\r\n", kOk});
    EXPECT_LINES(aliceLogin, {presence(1)});
    EXPECT_LINES(bobLogin, {presence(1)});

    // The nickname and subject of a later joiner stay behind with the placed call.
    LineClient bobCall = callConnection("callkey", placeCall(bobLogin, "lobby@,me too,Bob", 1, "bob"), 1);
    // Bob's first call is numbered 1 on his side as well. Message numbering goes on from the
    // party's, so his welcome is message 3.
    EXPECT_LINES(bobCall, {"#con 1,0\r\n", "#login 1,bob,,0,\"Bobby\"\r\n", "#msg 1,3,T,,,\"\",,,,\"welcome\"\r\n"});
    EXPECT_LINES(aliceCall, {"#login 1,bob,,0,\"Bobby\"\r\n"});
    EXPECT_LINES(aliceLogin, {presence(2)});
    EXPECT_LINES(bobLogin, {presence(2)});

    bobCall.sendLine("msg 1,hello");
    EXPECT_LINES(bobCall, {"#msg 1,4,T,bob,,\"Bobby\",,,,\"hello\"\r\n", kOk});
    EXPECT_LINES(aliceCall, {"#msg 1,4,T,bob,,\"Bobby\",,,,\"hello\"\r\n"});
    bobCall.sendLine("ath 1");
    EXPECT_LINES(bobCall, {kOk, "#disc 1\r\n"});
    EXPECT_LINES(aliceCall, {"#logout 1,bob\r\n"});
    EXPECT_LINES(aliceLogin, {presence(1)});
}

TEST_F(CallKeysTest, TransferGoesOnOverCallConnectionsOfRequesterAndTarget) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient aliceLogin = loggedInByKey("alice");
    LineClient bobLogin = loggedInByKey("bob");
    LineClient daveLogin = loggedInByKey("dave");
    LineClient aliceCall = callConnection("callkey", placeCall(aliceLogin, "bob,need help,", 1, "alice"), 1);
    LineClient bobCall = callConnection("ringkey", readKeyLine(bobLogin, "#ringkey", 1, "bob").key, 1);
    answer(bobCall, aliceCall, 1, "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n",
           "#msg 1,1,T,alice,,\"Alice A\",,,,\"need help\"\r\n");

    // After answering alice, bob asks for a transfer to dave with callex. The key for transfer
    // call 2 comes on bob's call connection, and dave is rung only after bob's transfer connection
    // presents it.
    bobCall.sendLine("callex 1,dave,,\"please, take over\"");
    EXPECT_LINES(bobCall, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    const std::string exKey = readKeyLine(bobCall, "#callkey", 2, "bob").key;
    EXPECT_QUIET(daveLogin);
    LineClient bobTransfer = callConnection("callexkey", exKey, 2);
    const KeyLine ring = readKeyLine(daveLogin, "#ringexkey", 2, "dave");
    // The ring names the requester bob, the target dave and the customer alice, followed by an
    // empty quoted field and the quoted note.
    EXPECT_EQ(ring.rest, ",bob,dave,alice,\"\",\"please, take over\"\r\n");

    LineClient daveCall = callConnection("ringexkey", ring.key, 2);
    daveCall.sendLine("ataex 2");
    const std::string daveLogin1 = "#login 1,dave,,0,\"Dave D\"\r\n";
    // Dave's connection gets call 2 connected and taken over, then joins call 1 in bob's place.
    // Bob's call connection leaves call 1, and his transfer connection ends call 2.
    EXPECT_LINES(daveCall, {kOk, "#con 2,1\r\n", "#ataex 2,1\r\n", "#noc 2\r\n", daveLogin1,
                            "#login 1,alice,,0,\"Alice A\"\r\n"});
    EXPECT_LINES(aliceCall, {"#logout 1,bob\r\n", daveLogin1});
    EXPECT_LINES(bobCall, {"#disc 1\r\n"});
    EXPECT_LINES(bobTransfer, {"#discex 2\r\n"});

    // The message numbering of call 1 goes on at 2, after alice's subject.
    daveCall.sendLine("msg 1,hello alice");
    EXPECT_LINES(daveCall, {"#msg 1,2,T,dave,,\"Dave D\",,,,\"hello alice\"\r\n", kOk});
    EXPECT_LINES(aliceCall, {"#msg 1,2,T,dave,,\"Dave D\",,,,\"hello alice\"\r\n"});
    daveCall.close();  // dave's call connection hangs up the customer call it took over
    EXPECT_LINES(aliceCall, {"#logout 1,dave\r\n", "#disc 1\r\n"});
    EXPECT_QUIET(aliceLogin);
    EXPECT_QUIET(bobLogin);
    EXPECT_QUIET(daveLogin);
}

TEST_F(CallKeysTest, StaffCallConnectionThatAskedForATransferHangsUpItsCustomerCallWhenItCloses) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient aliceLogin = loggedInByKey("alice");
    LineClient bobLogin = loggedInByKey("bob");
    LineClient daveLogin = loggedInByKey("dave");
    LineClient aliceCall = callConnection("callkey", placeCall(aliceLogin, "bob,,", 1, "alice"), 1);
    LineClient bobCall = callConnection("ringkey", readKeyLine(bobLogin, "#ringkey", 1, "bob").key, 1);
    answer(bobCall, aliceCall, 1, "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n");
    // Even though the key now names call 2, closing this connection hangs up call 1 for alice, and
    // dave is never rung.
    bobCall.sendLine("callex 1,dave,,");  // its key names the transfer call now
    EXPECT_LINES(bobCall, {"+OK 2\r\n", "#cmurl 2,,,\r\n"});
    readKeyLine(bobCall, "#callkey", 2, "bob");

    bobCall.close();
    EXPECT_LINES(aliceCall, {"#logout 1,bob\r\n", "#disc 1\r\n"});
    EXPECT_QUIET(bobLogin);
    EXPECT_QUIET(daveLogin);
}

TEST_F(CallKeysTest, KeysThatDoNotOpenACallAreRefused) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient aliceLogin = loggedInByKey("alice");
    LineClient bobLogin = loggedInByKey("bob");
    LineClient carolWaiting = connectGreeted();  // logged in up to the connection key
    const std::string carolKey = connectionKeyOf(carolWaiting, "carol");
    // Carol's slot is the part of her connection key before the first dot. She has not finished
    // logging in, which gives the case of a slot that is not logged in.
    const std::string carolSlot = carolKey.substr(0, carolKey.find('.'));
    const std::string aliceKey = placeCall(aliceLogin, "bob,,", 1, "alice");
    const std::string aliceRandom = aliceKey.substr(aliceKey.rfind('.'));
    std::string lowerCase = aliceKey;
    // Lower-cases the random part, from the last dot onwards.
    for (std::size_t i = lowerCase.rfind('.'); i < lowerCase.size(); ++i)
        lowerCase[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowerCase[i])));

    struct Case {
        const char* what;
        std::string command;
    };
    // Each refused form is tried on a fresh greeted connection, and each must get the failure
    // line.
    const std::vector<Case> cases = {
        {"an empty slot", "callkey 999.1.alice" + aliceRandom},
        {"a slot not logged in", "callkey " + carolSlot + ".1.carol" + aliceRandom},
        {"no random part", "callkey " + aliceKey.substr(0, aliceKey.rfind('.'))},
        {"a wrong random part", "callkey " + withWrongRandomPart(aliceKey)},
        {"the random part in lower case", "callkey " + lowerCase},
        {"one character more", "callkey " + aliceKey + "0"},
        {"the caller's key to take a ring", "ringkey " + aliceKey},
        {"the caller's key to take a transfer", "callexkey " + aliceKey},
        {"no key", "callkey"},
    };
    for (const Case& c : cases) {
        LineClient guesser = connectGreeted();
        guesser.sendLine(c.command);
        EXPECT_EQ(guesser.readLine(), kFailed) << c.what << ": " << c.command;
    }

    // The right key still works once, and from a connection that has not logged in.
    LineClient loggedInAlready = loggedInByKey("erin");
    // A connection that is already logged in cannot present a call key.
    loggedInAlready.sendLine("callkey " + aliceKey);
    EXPECT_EQ(loggedInAlready.readLine(), kFailed);
    LineClient aliceCall = callConnection("callkey", aliceKey, 1);
    LineClient again = connectGreeted();
    // The key works only once.
    again.sendLine("callkey " + aliceKey);
    EXPECT_EQ(again.readLine(), kFailed);

    const KeyLine ring = readKeyLine(bobLogin, "#ringkey", 1, "bob");
    LineClient wrongRing = connectGreeted();
    wrongRing.sendLine("ringkey " + withWrongRandomPart(ring.key));
    EXPECT_EQ(wrongRing.readLine(), kFailed);
    // Once the caller hangs up, bob's ring ends with #noc, and his untouched ring key is refused.
    aliceCall.sendLine("ath 1");  // the call is gone before bob takes it
    EXPECT_LINES(aliceCall, {kOk, "#disc 1\r\n"});
    EXPECT_LINES(bobLogin, {"#noc 1\r\n"});
    LineClient tooLate = connectGreeted();
    tooLate.sendLine("ringkey " + ring.key);
    EXPECT_EQ(tooLate.readLine(), kFailed);
}

TEST_F(CallKeysTest, CallNobodyContinuesEndsAtItsTimeOutAndItsKeyWithIt) {
    // Bob's calling time-up is 1. Nobody takes alice's call, so it ends on the server's tick and
    // writes its record, which the loop waits for.
    directory.setProperties("User/bob", {{"CallingTimeup", "1"}});
    const std::time_t before = std::time(nullptr);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient aliceLogin = loggedInByKey("alice");
    LineClient bobLogin = loggedInByKey("bob");
    const std::string aliceKey = placeCall(aliceLogin, "bob,,", 1, "alice");

    // the tick runs every 5 s: the call has ended within a few ticks
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls every 200 ms, for up to 20 s, for call 1's index record.
    while (monthIndexRecord(workSpace, before, 1).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_FALSE(monthIndexRecord(workSpace, before, 1).empty());
    LineClient late = connectGreeted();
    late.sendLine("callkey " + aliceKey);
    // The key of the ended call is refused, and bob was never rung.
    EXPECT_EQ(late.readLine(), kFailed);
    EXPECT_QUIET(bobLogin);
}

TEST_F(CallKeysTest, ClosingACallConnectionHangsUpOnlyItsCall) {
    // Dave's Member.ini lists alice, so his login sees her presence. Alice holds two calls on two
    // call connections. Closing one ends only its own call and leaves her presence unchanged.
    // Closing her login logs her out, while the other call connection keeps working.
    directory.writeList("User/dave/Member.ini", {"alice"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient daveLogin = loggedInByKey("dave");  // watches alice's presence
    LineClient aliceLogin = loggedInByKey("alice");
    EXPECT_LINES(daveLogin, {"#state alice,0,1,\"\"\r\n"});
    LineClient bobLogin = loggedInByKey("bob");
    LineClient carolLogin = loggedInByKey("carol");

    LineClient toBob = callConnection("callkey", placeCall(aliceLogin, "bob,,", 1, "alice"), 1);
    LineClient bobCall = callConnection("ringkey", readKeyLine(bobLogin, "#ringkey", 1, "bob").key, 1);
    answer(bobCall, toBob, 1, "#login 1,bob,,0,\"Bobby\"\r\n", "#login 1,alice,,0,\"Alice A\"\r\n");
    LineClient toCarol = callConnection("callkey", placeCall(aliceLogin, "carol,,", 2, "alice"), 2);
    LineClient carolCall = callConnection("ringkey", readKeyLine(carolLogin, "#ringkey", 2, "carol").key, 2);
    answer(carolCall, toCarol, 2, "#login 2,carol,,0,\"Carol C\"\r\n", "#login 2,alice,,0,\"Alice A\"\r\n");

    toBob.close();
    EXPECT_LINES(bobCall, {"#logout 1,alice\r\n", "#disc 1\r\n"});
    carolCall.sendLine("msg 2,still there?");
    EXPECT_LINES(carolCall, {"#msg 2,1,T,carol,,\"Carol C\",,,,\"still there?\"\r\n", kOk});
    EXPECT_LINES(toCarol, {"#msg 2,1,T,carol,,\"Carol C\",,,,\"still there?\"\r\n"});
    EXPECT_QUIET(aliceLogin);
    EXPECT_QUIET(daveLogin);  // alice's presence did not change

    aliceLogin.close();  // the login's end is alice's logout; her call connection stays
    EXPECT_LINES(daveLogin, {"#state alice,0,0,\"\"\r\n"});
    toCarol.sendLine("msg 2,yes");
    EXPECT_LINES(toCarol, {"#msg 2,2,T,alice,,\"Alice A\",,,,\"yes\"\r\n", kOk});
    EXPECT_LINES(carolCall, {"#msg 2,2,T,alice,,\"Alice A\",,,,\"yes\"\r\n"});
}

} // namespace
} // namespace nalo::systest
