// Logging in: user and guest, passwords, duplicate logins, multi-server connection keys,
// and the settings a client asks for after login.
#include "directory.h"
#include "server_test.h"

#include <gtest/gtest.h>

namespace nalo::systest {
namespace {

class LoginTest : public ServerTest {
protected:
    // Registers two users before each test. alice's password has mixed case, and she gets UserType
    // 1. Each test starts the server itself, so it can change settings first.
    void SetUp() override {
        directory.addUser("alice", "Secret1", {{"UserType", "1"}}).addUser("bob", "bob");
    }
    Directory directory{workSpace};
};


TEST_F(LoginTest, UserAsTypedAndPasswordIgnoringCase) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    // The reply keeps the id as typed (Alice), and the lower-case password still has to match
    // "Secret1".
    client.sendLine("user Alice");
    EXPECT_EQ(client.readLine(), "+OK Password required for Alice.\r\n");
    client.sendLine("pass secret1");
    EXPECT_EQ(client.readLine(), kOk);
    // A successful login sets UserLogin and UserStateCode to 1 in alice's property file.
    EXPECT_EQ(directory.property("User/alice", "UserLogin"), "1");
    EXPECT_EQ(directory.property("User/alice", "UserStateCode"), "1");
    client.sendLine("rc 0");  // the record is rewritten once the reply is out
    EXPECT_EQ(client.readLine(), kOk);

    const auto records = loginRecords();
    ASSERT_EQ(records.size(), 1u);
    // The record also keeps the id as typed. attempts counts the single pass command.
    EXPECT_EQ(records[0].user(), "Alice");
    EXPECT_EQ(records[0].loggedIn(), "1");
    EXPECT_EQ(records[0].attempts(), "1");
}

TEST_F(LoginTest, UnknownOrUnsafeIdsAreRefusedAndMayTryAgain) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    // An unknown id, ids with path parts and an empty id all get the same error. The connection
    // stays usable, so bob can still log in afterwards.
    for (const char* id : {"carol", "../User/alice", "", "alice/../bob"}) {
        client.sendLine(std::string("user ") + id);
        EXPECT_EQ(client.readLine(), "-ERR 100,Logon Incorrect.\r\n") << id;
    }
    logIn(client, "bob", "bob");
}

TEST_F(LoginTest, CommandsOutOfPhase) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    client.sendLine("pass bob");  // no user yet: ignored without a reply
    client.sendLine("ls 0");      // needs a login
    EXPECT_EQ(client.readLine(), unknownCommandReply("ls 0"));
    client.sendLine("user bob");
    EXPECT_EQ(client.readLine(), "+OK Password required for bob.\r\n");
    client.sendLine("user alice");
    // While a user is pending, a second user or guest command fails and the pending user is kept,
    // so "pass bob" still logs in as bob.
    EXPECT_EQ(client.readLine(), kFailed);
    client.sendLine("guest Taro");
    EXPECT_EQ(client.readLine(), kFailed);
    client.sendLine("pass bob");
    EXPECT_EQ(client.readLine(), kOk);
    // After login, user is refused.
    client.sendLine("user bob");
    EXPECT_EQ(client.readLine(), kFailed);
}

TEST_F(LoginTest, ThirdWrongPasswordClosesTheConnection) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    client.sendLine("user alice");
    client.readLine();
    // Each of the three wrong passwords gets its own error reply. After the third, the server
    // sends one last line and closes.
    for (int attempt = 0; attempt < 3; ++attempt) {
        client.sendLine("pass wrong");
        EXPECT_EQ(client.readLine(), "-ERR 103,Password Error.\r\n");
    }
    EXPECT_EQ(client.readUntilClosed(), "Login incorrect.\r\n");
    // The event may appear after the close, so wait for it before checking that exactly one event
    // with code 020000 was logged.
    ASSERT_TRUE(waitForEvents("020000"));
    EXPECT_EQ(eventsWithCode("020000").size(), 1u);
    EXPECT_EQ(eventsWithCode("020000")[0].text, sjis("ログイン試行回数を越えました。ID:alice IP:127.0.0.1"));
}

TEST_F(LoginTest, GuestsRefusedUnlessAllowed) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    // AdminAnonymous is not set here, so guest is refused and event 020001 is logged with an empty
    // ID.
    client.sendLine("guest Taro");
    EXPECT_EQ(client.readLine(), "-ERR 101,Anonymous Incorrect.\r\n");
    ASSERT_TRUE(waitForEvents("020001"));
    EXPECT_EQ(eventsWithCode("020001")[0].text, sjis("匿名ログインを拒否しました。ID: IP:127.0.0.1"));
}

TEST_F(LoginTest, GuestWithTheSameNameThrowsOutOnlyALoggedInGuest) {
    // AdminAnonymous 1 lets guests log in. The tests below expect guest names and the guest
    // password to match ignoring case.
    workSpace.setSetting("SeverInfo", "AdminAnonymous", 1);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient waiting = connectGreeted();
    waiting.sendLine("guest Taro");
    EXPECT_EQ(waiting.readLine(), "+OK Password required for Guest.\r\n");

    LineClient first = connectGreeted();
    first.sendLine("guest Taro");
    EXPECT_EQ(first.readLine(), "+OK Password required for Guest.\r\n");
    first.sendLine("pass $GuestKey");
    EXPECT_EQ(first.readLine(), kOk);
    // The waiting guest never finished its login, so first's login leaves it open for the whole
    // 200 ms.
    EXPECT_FALSE(waiting.readUntilClosed(std::chrono::milliseconds(200)));

    LineClient second = connectGreeted();
    second.sendLine("guest taro");
    EXPECT_EQ(second.readLine(), "+OK Password required for Guest.\r\n");
    // A second guest named "taro" only reaching the password prompt already closes the logged-in
    // "Taro". The closing event is waited for before second logs in.
    EXPECT_EQ(first.readUntilClosed(), "");
    ASSERT_TRUE(waitForEvents("020003"));
    second.sendLine("pass $guestkey");
    EXPECT_EQ(second.readLine(), kOk);
}

// Only a connection that knows the password may throw out the id's earlier session.
TEST_F(LoginTest, DuplicateUserLoginTakesEffectOnlyWithTheRightPassword) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient first = connectGreeted();
    logIn(first, "bob", "bob");

    LineClient intruder = connectGreeted();
    intruder.sendLine("user bob");
    EXPECT_EQ(intruder.readLine(), "+OK Password required for bob.\r\n");
    intruder.sendLine("pass guess");
    EXPECT_EQ(intruder.readLine(), "-ERR 103,Password Error.\r\n");
    // A round trip on first shows it is still connected after the failed attempt, before the check
    // that no 020003 event was logged.
    first.sendLine("rc 0");
    EXPECT_EQ(first.readLine(), kOk);
    EXPECT_TRUE(eventsWithCode("020003").empty());

    LineClient second = connectGreeted();
    // With the right password, the second login closes first and logs event 020003.
    logIn(second, "bob", "bob");
    EXPECT_EQ(first.readUntilClosed(), "");
    ASSERT_TRUE(waitForEvents("020003"));
    EXPECT_EQ(eventsWithCode("020003")[0].text,
              sjis("同じIPで二重ログインしたので、前のユーザをログオフしました。ID:bob IP:127.0.0.1"));
}

TEST_F(LoginTest, MultiServerLoginFinishesWithTheConnectionKeyOnce) {
    // With AdminServerCount 2, a successful pass is followed by a #conkey line, and the connection
    // is left not logged in.
    workSpace.setSetting("SeverInfo", "AdminServerCount", 2);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient first = connectGreeted();
    first.sendLine("user bob");
    first.readLine();
    first.sendLine("pass bob");
    EXPECT_EQ(first.readLine(), kOk);
    const std::string keyLine = first.readLine();
    const std::string prefix = "#conkey 0,127.0.0.1," + std::to_string(port()) + ",";
    ASSERT_EQ(keyLine.substr(0, prefix.size()), prefix);
    // The key is the rest of the line after the prefix, without its CR LF. Its last four
    // characters are ".bob".
    const std::string key = keyLine.substr(prefix.size(), keyLine.size() - prefix.size() - 2);
    EXPECT_EQ(key.substr(key.size() - 4), ".bob");
    first.sendLine("ls 0");  // waiting for its key: not logged in
    EXPECT_EQ(first.readLine(), unknownCommandReply("ls 0"));

    LineClient second = connectGreeted();
    // The key logs in a new connection and closes the connection it was issued to. Reusing it, or
    // sending a made-up key, fails.
    second.sendLine("conkey " + key);
    EXPECT_EQ(second.readLine(), kOk);
    EXPECT_EQ(first.readUntilClosed(), "");
    second.sendLine("rc 0");
    EXPECT_EQ(second.readLine(), kOk);

    LineClient third = connectGreeted();
    third.sendLine("conkey " + key);
    EXPECT_EQ(third.readLine(), kFailed);
    third.sendLine("conkey 0.0.bob");
    EXPECT_EQ(third.readLine(), kFailed);
}

TEST_F(LoginTest, SetAnswersTheSettingsLines) {
    workSpace.setSetting("SeverInfo", "AdminSiteName", "Demo");
    workSpace.setSetting("SeverInfo", "AdminServerName", "127.0.0.1");
    workSpace.setSetting("SeverInfo", "AdminRefreshCount", 4);
    // RecMsgs is written with backslash-n separators. alice's set reply shows nm=3,2, while bob,
    // who has no RecMsgs, gets nm=0,0.
    directory.setProperties("User/alice", {{"RecMsgs", "1a\\n0b\\n1c\\n"}});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    logIn(client, "alice", "Secret1");
    client.sendLine("set");
    for (const char* line : {"sn=Demo\r\n", "sa=127.0.0.1\r\n", "rc=4\r\n", "sf=1\r\n", "nm=3,2\r\n", "+OK\r\n"})
        EXPECT_EQ(client.readLine(), line);

    // Written after the server has started, yet bob's set reply contains the cm line, so the test
    // expects the setting to be read when set is handled.
    workSpace.setSetting("SeverInfo", "ServerCmUrl3", "http://cm/");
    LineClient bob = connectGreeted();
    logIn(bob, "bob", "bob");
    bob.sendLine("set");
    for (const char* line : {"sn=Demo\r\n", "sa=127.0.0.1\r\n", "rc=4\r\n", "sf=0\r\n", "nm=0,0\r\n",
                             "cm=http://cm/\r\n", "+OK\r\n"})
        EXPECT_EQ(bob.readLine(), line);
}

TEST_F(LoginTest, RefreshCheckTellsTheCurrentCountWhenItDiffers) {
    workSpace.setSetting("SeverInfo", "AdminRefreshCount", 7);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    logIn(client, "bob", "bob");
    client.sendLine("rc 7");
    EXPECT_EQ(client.readLine(), kOk);
    client.sendLine("rc 3");
    EXPECT_EQ(client.readLine(), kOk);
    // A matching count gets only +OK. A differing count gets +OK and then #rc with the configured
    // count.
    EXPECT_EQ(client.readLine(), "#rc 7\r\n");
}

} // namespace
} // namespace nalo::systest
