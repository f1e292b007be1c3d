// Presence and contact lists: #state broadcasts with refusals, ls, adduser/deluser,
// lf, get184/add184/del184, agents always on line, and expiry at start.
#include "directory.h"
#include "server_test.h"

#include <gtest/gtest.h>

namespace nalo::systest {
namespace {


// alice and bob are in each other's Member.ini and registered.ini, while carol has neither. bob's
// handle name is not open, and each password equals the user's id.
class PresenceTest : public ServerTest {
protected:
    void SetUp() override {
        directory.addUser("alice", "alice", {{"UserHandleName", "Alice A"}})
            .addUser("bob", "bob", {{"UserHandleName", "Bobby"}, {"UserHandleNameOpen", "0"}})
            .addUser("carol", "carol")
            .writeList("User/alice/Member.ini", {"bob"})
            .writeList("User/bob/Member.ini", {"alice"})
            .writeList("User/alice/registered.ini", {"bob"})
            .writeList("User/bob/registered.ini", {"alice"});
    }
    LineClient loggedIn(std::string_view id) {
        LineClient client = connectGreeted();
        // The id doubles as the password, matching the users created in SetUp.
        logIn(client, id, id);
        return client;
    }
    // Sends a command whose one-line reply shows that everything before it has arrived.
    static void sync(LineClient& client) {
        // Replies on one connection arrive in order, so reading kOk here proves that no #state
        // line was queued ahead of it. Any stray broadcast fails this check.
        client.sendLine("rc 0");
        EXPECT_EQ(client.readLine(), kOk);
    }
    Directory directory{workSpace};
};

TEST_F(PresenceTest, ContactsSeeLoginStateChangesAndLogout) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    // alice learns of bob's login as state 1 with empty text.
    EXPECT_EQ(alice.readLine(), "#state bob,0,1,\"\"\r\n");

    // The state text is sent quoted with its inner quotes doubled. It is stored with single
    // quotes, as the property checks below show.
    bob.sendLine("state 3,\"out, \"\"lunch\"\"\"");
    EXPECT_EQ(bob.readLine(), kOk);
    EXPECT_EQ(alice.readLine(), "#state bob,0,3,\"out, \"\"lunch\"\"\"\r\n");
    EXPECT_EQ(directory.property("User/bob", "UserStateCode"), "3");
    EXPECT_EQ(directory.property("User/bob", "UserStateString"), "out, \"lunch\"");

    bob.sendLine("state 3,\"out, \"\"lunch\"\"\"");  // unchanged: no broadcast
    EXPECT_EQ(bob.readLine(), kOk);
    sync(alice);

    bob.sendLine("quit");
    bob.readLine();
    // The logout reaches contacts as state 0.
    EXPECT_EQ(alice.readLine(), "#state bob,0,0,\"\"\r\n");
    EXPECT_EQ(directory.property("User/bob", "UserLogin"), "0");
    EXPECT_EQ(directory.property("User/bob", "UserStateCode"), "3");  // the last presence stays
}

TEST_F(PresenceTest, StateTextIsCutAt128Bytes) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    alice.readLine();
    // The text is sent unquoted here, but the broadcast quotes it and cuts it from 200 bytes to
    // 128.
    bob.sendLine("state 2," + std::string(200, 'x'));
    bob.readLine();
    EXPECT_EQ(alice.readLine(), "#state bob,0,2,\"" + std::string(128, 'x') + "\"\r\n");
}

TEST_F(PresenceTest, RefusalsHideBothWays) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient bob = loggedIn("bob");
    EXPECT_EQ(alice.readLine(), "#state bob,0,1,\"\"\r\n");

    // add184 matches the id in any case and stores it lowercased. alice then sees bob as state 9,
    // and bob sees alice as logged off.
    alice.sendLine("add184 BOB");
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(alice.readLine(), "#state bob,0,9,\"" + sjis("受信拒否者") + "\"\r\n");
    EXPECT_EQ(bob.readLine(), "#state alice,0,0,\"\"\r\n");
    EXPECT_EQ(directory.list("User/alice/184.ini"), std::string(Directory::kHeader) + "bob\r\n");

    bob.sendLine("state 5,busy");  // refused: alice is not told
    bob.readLine();
    // Only the sync after bob's change proves that alice received no #state line.
    sync(alice);
    alice.sendLine("get184");
    EXPECT_EQ(alice.readLine(), kOk);
    // get184 lists each refused id, then an end line with an empty id.
    EXPECT_EQ(alice.readLine(), "#184 0,bob\r\n");
    EXPECT_EQ(alice.readLine(), "#184 0,\r\n");

    alice.sendLine("del184 bob");
    EXPECT_EQ(alice.readLine(), kOk);
    // Lifting the refusal sends bob's current state, including the state 5 he set while refused.
    EXPECT_EQ(alice.readLine(), "#state bob,0,5,\"busy\"\r\n");
    EXPECT_EQ(bob.readLine(), "#state alice,0,1,\"\"\r\n");
    // Deleting an id that is no longer refused fails, as does refusing an unknown id.
    alice.sendLine("del184 bob");
    EXPECT_EQ(alice.readLine(), kFailed);
    alice.sendLine("add184 nobody");
    EXPECT_EQ(alice.readLine(), kFailed);
}

TEST_F(PresenceTest, ListShowsSelfGroupsPartiesContactsHelpersAndEndLine) {
    directory.addGroup("sales", {{"UserName", "Sales"}, {"UserStateString", "open"}})
        .addGroup("hidden", {{"Open", "0"}})
        .addGroup("private", {{"OpenAllUser", "0"}})
        .addParty("lobby", {{"UserName", "Lobby"}, {"UserStateCode", "2"}})
        .addAgent("helper#", {{"UserHandleName", "Helper"}, {"HelperAgent", "1"}, {"UserStateString", "ready"}})
        .addAgent("quiet#", {});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    alice.sendLine("ls 0");
    EXPECT_EQ(alice.readLine(), kOk);
    // The lines come in this order: self, groups, parties, contacts, agents, then an empty end
    // line. hidden (Open 0), private (OpenAllUser 0) and quiet# are absent. bob shows an empty
    // name because his handle is not open, and state 0 because he is not logged in.
    for (const char* line : {
             "#ls 0,alice,\"Alice A\",0,\"\",,,,,1,\"\"\r\n",
             "#ls 0,sales/,\"Sales\",0,\"\",,,,,1,\"open\"\r\n",
             "#ls 0,lobby@,\"Lobby\",0,\"\",,,,,2,\"\"\r\n",
             "#ls 0,bob,\"\",0,\"\",,,,,0,\"\"\r\n",
             "#ls 0,helper#,\"Helper\",0,\"\",,,,,1,\"ready\"\r\n",
             "#ls 0,,\"\",0,\"\",,,,,0,\"\"\r\n",
         })
        EXPECT_EQ(alice.readLine(), line);
    alice.sendLine("ls 4");  // no such call
    EXPECT_EQ(alice.readLine(), kFailed);
}

TEST_F(PresenceTest, GuestListStartsWithTheGroups) {
    workSpace.setSetting("SeverInfo", "AdminAnonymous", 1);
    directory.addGroup("sales", {{"UserName", "Sales"}});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient guest = connectGreeted();
    // With AdminAnonymous 1, a guest logs in by `guest` and the $GuestKey password. Its list has
    // no self line or contacts, only the groups and the end line.
    guest.sendLine("guest Taro");
    guest.readLine();
    guest.sendLine("pass $GuestKey");
    EXPECT_EQ(guest.readLine(), kOk);
    guest.sendLine("ls 0");
    EXPECT_EQ(guest.readLine(), kOk);
    EXPECT_EQ(guest.readLine(), "#ls 0,sales/,\"Sales\",0,\"\",,,,,1,\"\"\r\n");
    EXPECT_EQ(guest.readLine(), "#ls 0,,\"\",0,\"\",,,,,0,\"\"\r\n");
}

TEST_F(PresenceTest, AddAndDeleteContactsKeepBothListsInStep) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient carol = loggedIn("carol");
    LineClient alice = loggedIn("alice");
    alice.sendLine("adduser Carol");
    EXPECT_EQ(alice.readLine(), kOk);
    // The reply line shows carol with state 1 because she is logged in. Member.ini gains carol
    // after bob. carol's registered.ini gains alice but has no header.
    EXPECT_EQ(alice.readLine(), "#adu 0,carol,\"\",0,\"\",,,,,1,\"\"\r\n");
    EXPECT_EQ(directory.list("User/alice/Member.ini"), std::string(Directory::kHeader) + "bob\r\ncarol\r\n");
    EXPECT_EQ(directory.list("User/carol/registered.ini"), "alice\r\n");

    carol.sendLine("state 4,x");
    carol.readLine();
    EXPECT_EQ(alice.readLine(), "#state carol,0,4,\"x\"\r\n");  // the reloaded list follows carol

    alice.sendLine("deluser carol");
    EXPECT_EQ(alice.readLine(), kOk);
    // #dlu carries carol's last state 4. Her registered.ini is then empty.
    EXPECT_EQ(alice.readLine(), "#dlu 0,carol,\"\",4\r\n");
    EXPECT_EQ(directory.list("User/alice/Member.ini"), std::string(Directory::kHeader) + "bob\r\n");
    EXPECT_EQ(directory.list("User/carol/registered.ini"), "");
    carol.sendLine("state 2,y");  // no longer followed
    carol.readLine();
    sync(alice);
    alice.sendLine("deluser carol");  // registered, but no longer a contact
    EXPECT_EQ(alice.readLine(), kFailed);
    alice.sendLine("adduser nobody");
    EXPECT_EQ(alice.readLine(), kFailed);
}

TEST_F(PresenceTest, FollowersList) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    // lf echoes the call id 7, lists bob (the id in alice's registered.ini) and ends with an empty
    // line.
    alice.sendLine("lf 7");
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(alice.readLine(), "#lf 7,bob\r\n");
    EXPECT_EQ(alice.readLine(), "#lf 7,\r\n");
    LineClient carol = loggedIn("carol");
    carol.sendLine("get184");
    EXPECT_EQ(carol.readLine(), kOk);
    EXPECT_EQ(carol.readLine(), "#184 0,\r\n");
    // carol has no refusals, so get184 gives only the end line, and sl is refused.
    carol.sendLine("sl 0");
    EXPECT_EQ(carol.readLine(), kFailed);
}

TEST_F(PresenceTest, ExpiredGroupIsClosedAtStart) {
    // old and gone have LimitType 0 and past dates, and both are closed at start. forever has
    // LimitType 2 and is left untouched despite its past year.
    directory.addGroup("old", {{"LimitType", "0"}, {"LimitYY", "2020"}, {"LimitMM", "5"}, {"LimitDD", "1"}})
        .addGroup("forever", {{"LimitType", "2"}, {"LimitYY", "2020"}})
        .addParty("gone", {{"LimitType", "0"}, {"LimitYY", "2021"}});
    // A nonzero starting value shows the count is increased rather than reset: 3 plus two walks
    // gives 5.
    workSpace.setSetting("SeverInfo", "AdminRefreshCount", 3);
    ASSERT_NO_FATAL_FAILURE(startServer());
    EXPECT_EQ(directory.property("Group/old", "UserStateCode"), "0");
    EXPECT_EQ(directory.property("Group/old", "Open"), "0");
    EXPECT_EQ(directory.property("Group/forever", "UserStateCode"), "");
    EXPECT_EQ(directory.property("Party/gone", "Open"), "0");
    EXPECT_EQ(workSpace.setting("SeverInfo", "AdminRefreshCount"), "5");  // once per list walked
    // Waiting first keeps the [0] lookups below from indexing an empty list.
    ASSERT_TRUE(waitForEvents("000030"));
    EXPECT_EQ(eventsWithCode("000030")[0].text, sjis("グループ old は、有効期限が切れました。"));
    EXPECT_EQ(eventsWithCode("000031")[0].text, sjis("パーティ gone は、有効期限が切れました。"));
}

} // namespace
} // namespace nalo::systest
