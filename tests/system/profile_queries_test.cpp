// Profile queries (pf, getname, getmail, geturl, getpwshint) and the addresses of the
// operator's web pages (getsiteurl, getregurl, getunregurl, getprofurl, getlogurl).
#include "directory.h"
#include "server_test.h"

#include <gtest/gtest.h>

namespace nalo::systest {
namespace {


// Every test has alice with password pw. aliceSession starts the server on demand, so a test can
// first change the directory or settings and have them in place at the start.
class ProfileQueriesTest : public ServerTest {
protected:
    void SetUp() override { directory.addUser("alice", "pw"); }

    // Alice, logged in; the server is started first.
    LineClient aliceSession() {
        // The server is started only when it is not running, so a second call reuses it.
        if (!server.running()) startServer();
        LineClient client = connectGreeted();
        logIn(client, "alice", "pw");
        return client;
    }

    // Sends a command and reads `lineCount` lines of its reply.
    static std::string ask(LineClient& client, std::string_view command, std::size_t lineCount) {
        client.sendLine(command);
        std::string reply;
        // The caller must give the exact line count. Too few would leave lines that the next ask
        // reads as its own reply.
        for (std::size_t i = 0; i < lineCount; ++i) reply += client.readLine();
        return reply;
    }

    Directory directory{workSpace};
};

// One #pf line; `label` and `value` in UTF-8, quoted here.
std::string pfLine(int callId, const char* name, int flag, const char* label, const char* value) {
    // Label and value are quoted without doubling any quote, so neither may hold one. That is why
    // the quoted address line below is written out by hand.
    return "#pf " + std::to_string(callId) + "," + name + "," + std::to_string(flag) + ",\"" + sjis(label) + "\",\"" +
           sjis(value) + "\"\r\n";
}

TEST_F(ProfileQueriesTest, ProfileWithoutPropertiesShowsTheDefaults) {
    directory.addUser("bob", "pw");
    LineClient alice = aliceSession();
    // Thirteen lines are expected: the OK, eleven items, and the end line "#pf 0,,0,,".
    EXPECT_EQ(ask(alice, "pf 0,bob", 13),
              kOk + pfLine(0, "handle", 1, "ハンドル名", "1") + pfLine(0, "name", 1, "氏名", "") +
                  pfLine(0, "sex", 1, "性別", "") + pfLine(0, "birth", 1, "誕生日", "") +
                  pfLine(0, "zip", 1, "郵便番号", "") + pfLine(0, "area", 1, "地域", "") +
                  pfLine(0, "addr", 1, "住所", "") + pfLine(0, "email", 1, "メールアドレス", "") +
                  pfLine(0, "tel", 1, "電話番号", "") + pfLine(0, "fax", 1, "FAX番号", "") +
                  pfLine(0, "prof", 1, "プロフィール", "") + "#pf 0,,0,,\r\n");
}

TEST_F(ProfileQueriesTest, ProfileComposesValuesAndHidesPrivateItems) {
    directory.addUser("bob", "pw",
                      {{"UserHandleName", "Bobby"},
                       {"UserHandleNameOpen", "0"},
                       {"UserLastName", sjis("山田")},
                       {"UserFirstName", sjis("太郎")},
                       {"UserSex", "1"},
                       {"UserBirthMonth", "4"},
                       {"UserBirthDay", "1"},
                       {"UserZip1", "123"},
                       {"UserZip2", "4567"},
                       {"UserArea", sjis("13,東京都")},
                       {"UserAddress", "say \"hi\""},
                       {"UserEmail", "bob@example.com"},
                       {"UserEmailOpen", "0"},
                       {"UserTelOpen", "0"},
                       {"UserFax", "03-0000"},
                       {"UserProfile", "line\\nnext"}});
    LineClient alice = aliceSession();
    // The command and the id match in any case, and the space after the comma is skipped. The
    // items show these rules: a closed handle gives flag 0 and the text shown; last and first name
    // are joined by a space; a birthday without a year gives an empty value; the zip parts are
    // joined by a hyphen; the area drops the part up to the comma; the address doubles its quotes;
    // the backslash-n of the profile is sent as it stands.
    EXPECT_EQ(ask(alice, "PF 0, BOB", 13),
              kOk + pfLine(0, "handle", 0, "ハンドル名", "非公開") + pfLine(0, "name", 1, "氏名", "山田 太郎") +
                  pfLine(0, "sex", 1, "性別", "女性") + pfLine(0, "birth", 1, "誕生日", "") +
                  pfLine(0, "zip", 1, "郵便番号", "123-4567") + pfLine(0, "area", 1, "地域", "東京都") +
                  "#pf 0,addr,1,\"" + sjis("住所") + "\",\"say \"\"hi\"\"\"\r\n" +
                  pfLine(0, "email", 0, "メールアドレス", "非公開") + pfLine(0, "tel", 0, "電話番号", "非公開") +
                  pfLine(0, "fax", 1, "FAX番号", "03-0000") + pfLine(0, "prof", 1, "プロフィール", "line\\nnext") +
                  "#pf 0,,0,,\r\n");
}

TEST_F(ProfileQueriesTest, ProfileOfAnAgentAndBirthWithYear) {
    directory.addAgent("helper#", {{"UserHandleName", sjis("案内係")}, {"UserBirthYear", "2001"},
                                   {"UserBirthMonth", "02"}, {"UserBirthDay", "03"}});
    LineClient alice = aliceSession();
    // Only the first item and the birthday are checked. With a year, the birthday joins year,
    // month and day by slashes and keeps the leading zeros.
    const std::string reply = ask(alice, "pf 0,helper#", 13);
    EXPECT_EQ(reply.substr(0, kOk.size() + pfLine(0, "handle", 1, "ハンドル名", "案内係").size()),
              kOk + pfLine(0, "handle", 1, "ハンドル名", "案内係"));
    EXPECT_NE(reply.find(pfLine(0, "birth", 1, "誕生日", "2001/02/03")), std::string::npos) << reply;
}

TEST_F(ProfileQueriesTest, RefusedQueriesGetTheFailureReplyOnly) {
    directory.addUser("bob", "pw");
    directory.addGroup("sales");
    LineClient alice = aliceSession();
    // These cover unknown and empty ids, ids with ../ or a slash, call ids 5 and -1, a group for
    // pf, missing arguments, and getlogurl from alice, who has no UserType. Each is answered with
    // the single failure line.
    for (const char* command : {"pf 0,nobody", "pf 0,", "pf 0,../alice", "pf 0,User/alice", "pf 5,bob", "pf -1,bob",
                                "pf 0,sales/", "getmail nobody", "getmail", "getmail ../alice", "geturl nobody",
                                "geturl", "geturl ../alice", "getname", "getname \"\"", "getlogurl"})
        EXPECT_EQ(ask(alice, command, 1), kFailed) << command;
    // The session goes on.
    EXPECT_EQ(ask(alice, "getname bob", 1), "+OK \"bob\"\r\n");
}

TEST_F(ProfileQueriesTest, NameFallsBackToTheId) {
    directory.addUser("bob", "pw", {{"UserHandleName", "Bob \"B\""}})
        .addUser("carol", "pw", {{"UserHandleName", "Carol"}, {"UserHandleNameOpen", "0"}})
        .addUser("dave", "pw")
        .addGroup("sales", {{"UserName", sjis("営業部")}})
        .addGroup("hidden", {{"UserName", "Hidden"}, {"UserNameOpen", "0"}})
        .addParty("tea", {{"UserName", "Tea time"}})
        .addAgent("helper#", {{"UserHandleName", "Helper"}});
    LineClient alice = aliceSession();
    // An open handle is sent with its quotes doubled. A closed or missing handle, or an unknown
    // id, gives the id itself. A group whose UserNameOpen is 0 gives its id with the slash.
    const struct {
        const char* command;
        std::string reply;
    } cases[] = {
        {"getname bob", "+OK \"Bob \"\"B\"\"\"\r\n"},
        {"getname carol", "+OK \"carol\"\r\n"},
        {"getname dave", "+OK \"dave\"\r\n"},
        {"getname nobody", "+OK \"nobody\"\r\n"},
        {"getname sales/", "+OK \"" + sjis("営業部") + "\"\r\n"},
        {"getname hidden/", "+OK \"hidden/\"\r\n"},
        {"getname tea@", "+OK \"Tea time\"\r\n"},
        {"getname helper#", "+OK \"Helper\"\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(alice, c.command, 1), c.reply) << c.command;
}

TEST_F(ProfileQueriesTest, MailGoesToTheMobileWhileTheUserLooksOffLine) {
    directory.addUser("bob", "pw",
                      {{"UserEmail", "bob@example.com"},
                       {"UserBobileEmail", "bob@mobile.example"},
                       {"UserSendBobileEmail", "1"},
                       {"UserContact", "0"}})
        .addUser("carol", "pw", {{"UserEmail", "carol@example.com"}, {"UserBobileEmail", "carol@mobile.example"}})
        .addGroup("sales", {{"UserEmail", "sales@example.com"}, {"UserContact", "0"}})
        .addAgent("helper#", {{"UserEmail", "helper@example.com"}});
    LineClient alice = aliceSession();
    // While bob looks off line, his mobile address is sent, and the id is echoed as typed. The
    // last field is 0 where UserContact is set to 0 and 1 for carol and helper#, who leave it
    // unset.
    EXPECT_EQ(ask(alice, "getmail Bob", 2), kOk + "#mail 0,Bob,\"bob@mobile.example\",0\r\n");
    EXPECT_EQ(ask(alice, "getmail carol", 2), kOk + "#mail 0,carol,\"carol@example.com\",1\r\n");
    EXPECT_EQ(ask(alice, "getmail sales/", 2), kOk + "#mail 0,sales/,\"sales@example.com\",0\r\n");
    EXPECT_EQ(ask(alice, "getmail helper#", 2), kOk + "#mail 0,helper#,\"helper@example.com\",1\r\n");

    LineClient bob = connectGreeted();
    logIn(bob, "bob", "pw");
    // Once bob is logged in, his ordinary address is sent.
    EXPECT_EQ(ask(alice, "getmail bob", 2), kOk + "#mail 0,bob,\"bob@example.com\",0\r\n");

    // Bob refuses alice: to her he looks off line again.
    directory.writeList("User/bob/184.ini", {"alice"});
    // The list is written while the server runs and takes effect on the very next query, so
    // refusals are read at query time.
    EXPECT_EQ(ask(alice, "getmail bob", 2), kOk + "#mail 0,bob,\"bob@mobile.example\",0\r\n");
}

TEST_F(ProfileQueriesTest, OwnUrlsIncludeThePrivateList) {
    // UserUrl is split at the literal backslash-n, and the empty entry after b ends the list, so c
    // is never sent. Only the asker's own query adds UserPrivateUrl with flag 1; bob's private
    // address stays hidden from alice.
    directory.setProperties("User/alice", {{"UserUrl", "http://a.example/\\nhttp://b.example/\\n\\nhttp://c.example/"},
                                           {"UserPrivateUrl", "http://private.example/"}});
    directory.addUser("bob", "pw", {{"UserUrl", "http://bob.example/"}, {"UserPrivateUrl", "http://secret/"}});
    directory.addGroup("sales", {{"UserUrl", "http://sales.example/"}});
    LineClient alice = aliceSession();
    const std::string end = "#url 0,,0,\"\"\r\n";
    EXPECT_EQ(ask(alice, "geturl ALICE", 5), kOk + "#url 0,ALICE,0,\"http://a.example/\"\r\n" +
                                                "#url 0,ALICE,0,\"http://b.example/\"\r\n" +
                                                "#url 0,ALICE,1,\"http://private.example/\"\r\n" + end);
    EXPECT_EQ(ask(alice, "geturl bob", 3), kOk + "#url 0,bob,0,\"http://bob.example/\"\r\n" + end);
    EXPECT_EQ(ask(alice, "geturl sales/", 3), kOk + "#url 0,sales/,0,\"http://sales.example/\"\r\n" + end);

    directory.setProperties("User/bob", {{"UserUrl", ""}});
    // With UserUrl emptied on the running server, only the end line follows the OK.
    EXPECT_EQ(ask(alice, "geturl bob", 2), kOk + end);
}

TEST_F(ProfileQueriesTest, PasswordHintIsAnsweredBeforeTheLogin) {
    directory.setProperties("User/alice", {{"UserPasswordHint", sjis("猫の名前")}});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    // Before `user` the hint is empty. After it, the named user's hint is sent, and it stays
    // available after the login.
    EXPECT_EQ(ask(client, "getpwshint", 2), kOk + "#pwshint 0,\"\"\r\n");
    client.sendLine("user alice");
    EXPECT_EQ(client.readLine(), "+OK Password required for alice.\r\n");
    EXPECT_EQ(ask(client, "getpwshint", 2), kOk + "#pwshint 0,\"" + sjis("猫の名前") + "\"\r\n");
    client.sendLine("pass pw");
    EXPECT_EQ(client.readLine(), kOk);
    EXPECT_EQ(ask(client, "getpwshint", 2), kOk + "#pwshint 0,\"" + sjis("猫の名前") + "\"\r\n");
}

TEST_F(ProfileQueriesTest, SiteLinksUpToTheFirstEmptyOne) {
    // Site 2 is left unset, so the list stops after site 1 and site 3 is never sent. The quotes in
    // site 1 are doubled.
    workSpace.setSetting("SeverInfo", "AdminUrlSite0", "http://one.example/");
    workSpace.setSetting("SeverInfo", "AdminUrlSite1", sjis("サイト \"2\""));
    workSpace.setSetting("SeverInfo", "AdminUrlSite3", "http://after-the-gap.example/");
    LineClient alice = aliceSession();
    EXPECT_EQ(ask(alice, "getsiteurl", 4), kOk + "#siteurl 0,\"http://one.example/\"\r\n" + "#siteurl 0,\"" +
                                               sjis("サイト \"\"2\"\"") + "\"\r\n" + "#siteurl 0,\"\"\r\n");

    // With site 0 emptied, only the empty end line is sent.
    workSpace.setSetting("SeverInfo", "AdminUrlSite0", "");
    EXPECT_EQ(ask(alice, "getsiteurl", 2), kOk + "#siteurl 0,\"\"\r\n");
}

// name becomes the test name, and line is the expected line after the OK.
struct RegisterUrlCase {
    const char* name;
    const char* userRegist;  // nullptr: not set
    const char* alias;
    std::string line;
    friend void PrintTo(const RegisterUrlCase& c, std::ostream* os) { *os << c.name; }
};

class RegisterUrlTest : public ProfileQueriesTest, public ::testing::WithParamInterface<RegisterUrlCase> {};

TEST_P(RegisterUrlTest, AnswersBeforeTheLogin) {
    if (GetParam().userRegist) workSpace.setSetting("SeverInfo", "UserRegist", GetParam().userRegist);
    workSpace.setSetting("SeverInfo", "AdminSiteAlias", GetParam().alias);
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    EXPECT_EQ(ask(client, "getregurl", 2), kOk + GetParam().line);
}

const std::string kRegisterPage = "/user/user.cgi?command=reguser\"\r\n";

INSTANTIATE_TEST_SUITE_P(
    Settings, RegisterUrlTest,
    ::testing::Values(RegisterUrlCase{"DefaultIsOff", nullptr, "www.example.com", "#registurl 0,\r\n"},
                      RegisterUrlCase{"TwoIsOff", "2", "www.example.com", "#registurl 0,\r\n"},
                      RegisterUrlCase{"MinusOneIsOff", "-1", "www.example.com", "#registurl 0,\r\n"},
                      RegisterUrlCase{"OneWithoutAliasIsOff", "1", "", "#registurl 0,\r\n"},
                      RegisterUrlCase{"One", "1", "www.example.com",
                                      "#registurl 0,\"http://www.example.com" + kRegisterPage},
                      RegisterUrlCase{"Zero", "0", "talk.example/site",
                                      "#registurl 0,\"http://talk.example/site" + kRegisterPage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileQueriesTest, PageAddressesBeforeTheLoginEvenWithoutAlias) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    EXPECT_EQ(ask(client, "getunregurl", 2), kOk + "#registurl 0,\"http:///user/user.cgi?command=unreguser\"\r\n");
    EXPECT_EQ(ask(client, "getprofurl", 2), kOk + "#profurl 0,\"http:///user/user.cgi?command=startprofile\"\r\n");

    // A changed alias is used by the next reply without a restart.
    workSpace.setSetting("SeverInfo", "AdminSiteAlias", "www.example.com");
    EXPECT_EQ(ask(client, "getunregurl", 2),
              kOk + "#registurl 0,\"http://www.example.com/user/user.cgi?command=unreguser\"\r\n");
    EXPECT_EQ(ask(client, "getprofurl", 2),
              kOk + "#profurl 0,\"http://www.example.com/user/user.cgi?command=startprofile\"\r\n");
}

TEST_F(ProfileQueriesTest, SiteLinksAndLogViewerNeedTheLogin) {
    directory.setProperties("User/alice", {{"UserType", "1"}});
    workSpace.setSetting("SeverInfo", "AdminUrlSite0", "http://one.example/");
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient client = connectGreeted();
    // Before `user`, these are unknown commands. After `user` but before `pass`, so are pf and
    // getname.
    for (const char* command : {"getsiteurl", "getlogurl"})
        EXPECT_EQ(ask(client, command, 1), unknownCommandReply(command));
    client.sendLine("user alice");
    EXPECT_EQ(client.readLine(), "+OK Password required for alice.\r\n");
    for (const char* command : {"getsiteurl", "getlogurl", "pf 0,alice", "getname alice"})
        EXPECT_EQ(ask(client, command, 1), unknownCommandReply(command));
}

TEST_F(ProfileQueriesTest, LogViewerOnlyForUserTypeOne) {
    directory.addUser("staff", "pw", {{"UserType", "1"}}).addUser("other", "pw", {{"UserType", "2"}});
    workSpace.setSetting("SeverInfo", "AdminSiteAlias", "www.example.com");
    LineClient alice = aliceSession();
    // alice has no UserType and other has 2, so both fail. Only staff, with 1, gets the address
    // built from the alias.
    EXPECT_EQ(ask(alice, "getlogurl", 1), kFailed);

    LineClient other = connectGreeted();
    logIn(other, "other", "pw");
    EXPECT_EQ(ask(other, "getlogurl", 1), kFailed);

    LineClient staff = connectGreeted();
    logIn(staff, "staff", "pw");
    EXPECT_EQ(ask(staff, "getlogurl", 2), kOk + "#logurl 0,\"http://www.example.com/admin/admin.cgi?cmd=sg\"\r\n");
}

} // namespace
} // namespace nalo::systest
