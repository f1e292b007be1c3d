// Guests: the names they may take, whom a guest login throws out, lists and presence
// kept in the session without touching the profile store, and what guests may not do.
#include "directory.h"
#include "server_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace nalo::systest {
namespace {

namespace fs = std::filesystem;

// Every file of the profile folder with its bytes, by path.
using FileTree = std::map<std::string, std::string>;

class GuestTest : public ServerTest {
protected:
    void SetUp() override {
        workSpace.setSetting("SeverInfo", "AdminAnonymous", 1);
        directory.addUser("alice", "alice", {{"UserHandleName", "Alice A"}, {"RecMsgs", "1,1,bob,0,\"hi\"\\n"}})
            .addUser("bob", "bob")
            .addGroup("support", {{"UserName", "Support"}})
            .addParty("lobby", {{"UserName", "Lobby"}})
            .addAgent("helper#", {{"UserHandleName", "Helper"}});
    }

    LineClient loggedIn(std::string_view id) {
        LineClient client = connectGreeted();
        logIn(client, id, id);
        return client;
    }
    LineClient guest(std::string_view name) {
        LineClient client = connectGreeted();
        client.sendLine("guest " + std::string(name));
        EXPECT_EQ(client.readLine(), "+OK Password required for Guest.\r\n");
        client.sendLine("pass $GuestKey");
        EXPECT_EQ(client.readLine(), kOk);
        return client;
    }
    // The first line that starts with `start`, skipping the lines before it.
    static std::string readUntil(LineClient& client, std::string_view start) {
        for (;;) {
            const std::optional<std::string> line = client.tryReadLine(std::chrono::seconds(5));
            if (!line) return "(no line starting with " + std::string(start) + ")";
            if (line->starts_with(start)) return *line;
        }
    }
    // A command whose one-line reply shows that everything before it has arrived.
    static void sync(LineClient& client) {
        client.sendLine("rc 0");
        EXPECT_EQ(client.readLine(), kOk);
    }
    FileTree profileFiles() const {
        FileTree files;
        for (const auto& entry : fs::recursive_directory_iterator(workSpace.path("Profile")))
            if (entry.is_regular_file()) {
                const std::string relative = fs::relative(entry.path(), workSpace.root()).string();
                files[relative] = workSpace.readFile(relative).value_or("");
            }
        return files;
    }

    Directory directory{workSpace};
};

const std::string kGuestRefused = "-ERR 101,Anonymous Incorrect.\r\n";

TEST_F(GuestTest, GuestCannotTakeTheNameOfALoggedInUser) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    const FileTree before = profileFiles();

    LineClient impostor = connectGreeted();
    for (const char* name : {"alice", "ALICE"}) {
        impostor.sendLine(std::string("guest ") + name);
        EXPECT_EQ(impostor.readLine(), kGuestRefused) << name;
        impostor.sendLine("pass $GuestKey");  // still greeted: no reply
        impostor.sendLine("getrec");          // not logged in
        EXPECT_EQ(impostor.readLine(), unknownCommandReply("getrec")) << name;
    }
    sync(alice);
    alice.sendLine("getrec");
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(alice.readLine(), "#rec 0,1,1,bob,0,\"hi\"\r\n");
    EXPECT_EQ(alice.readLine(), "#rec 0,,,,\"\"\r\n");
    EXPECT_EQ(profileFiles(), before);

    impostor.sendLine("guest Taro");  // may try again
    EXPECT_EQ(impostor.readLine(), "+OK Password required for Guest.\r\n");
}

TEST_F(GuestTest, NamesOfTheDirectoryAndUnsafeNamesAreRefused) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    const FileTree before = profileFiles();
    const std::vector<std::string> refused = {
        "support/", "lobby@", "helper#",      // a group, party and agent id
        "SUPPORT", "Lobby", "Helper", "BOB",  // bare or registered ids in another case
        "taro/", "taro@", "taro#", "#",       // names that end in a kind character
        "../x", "a/b", "a\\b", "..",          // names that would name other files
        std::string(65, 'x'),                 // longer than any id
        "a,b", "say\"hi",                     // would split the fields of the lines that name it
        "",
    };
    LineClient client = connectGreeted();
    for (const std::string& name : refused) {
        client.sendLine("guest " + name);
        EXPECT_EQ(client.readLine(), kGuestRefused) << name;
    }
    ASSERT_TRUE(waitForEvents("020001", refused.size()));
    EXPECT_EQ(eventsWithCode("020001").size(), refused.size());
    for (const EventLine& event : eventsWithCode("020001"))
        EXPECT_EQ(event.text, sjis("匿名ログインを拒否しました。ID: IP:127.0.0.1"));

    client.sendLine("guest support");  // still greeted
    EXPECT_EQ(client.readLine(), kGuestRefused);
    // The last byte of a double-byte character (here 0x40, '@') is no kind character.
    for (const std::string& name : {std::string(64, 'x'), sjis("太郎"), sjis("ァ"), std::string("a..b")}) {
        LineClient allowed = connectGreeted();
        allowed.sendLine("guest " + name);
        EXPECT_EQ(allowed.readLine(), "+OK Password required for Guest.\r\n") << name;
        allowed.sendLine("pass $GuestKey");
        EXPECT_EQ(allowed.readLine(), kOk) << name;
        allowed.sendLine("state 0,closed");
        EXPECT_EQ(allowed.readLine(), kOk) << name;
    }
    EXPECT_EQ(profileFiles(), before);
}

// A guest's contacts, refusals and presence live in its session: the watchers of its
// name see its presence, its list replies show every change, and no file changes.
TEST_F(GuestTest, ListsAndPresenceOfAGuestLeaveTheProfileFolderAsItWas) {
    directory.writeList("User/alice/Member.ini", {"Taro"});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    const FileTree before = profileFiles();

    LineClient taro = guest("Taro");
    EXPECT_EQ(alice.readLine(), "#state Taro,0,1,\"\"\r\n");
    taro.sendLine("adduser BOB");
    EXPECT_EQ(taro.readLine(), kOk);
    EXPECT_EQ(taro.readLine(), "#adu 0,bob,\"\",0,\"\",,,,,0,\"\"\r\n");
    taro.sendLine("adduser alice");
    EXPECT_EQ(taro.readLine(), kOk);
    EXPECT_EQ(taro.readLine(), "#adu 0,alice,\"Alice A\",0,\"\",,,,,1,\"\"\r\n");
    taro.sendLine("state 3,away");
    EXPECT_EQ(taro.readLine(), kOk);
    EXPECT_EQ(alice.readLine(), "#state Taro,0,3,\"away\"\r\n");

    taro.sendLine("add184 alice");
    EXPECT_EQ(taro.readLine(), kOk);
    EXPECT_EQ(taro.readLine(), "#state alice,0,9,\"" + sjis("受信拒否者") + "\"\r\n");
    EXPECT_EQ(alice.readLine(), "#state Taro,0,0,\"\"\r\n");
    taro.sendLine("get184");
    EXPECT_EQ(taro.readLine(), kOk);
    EXPECT_EQ(taro.readLine(), "#184 0,alice\r\n");
    EXPECT_EQ(taro.readLine(), "#184 0,\r\n");
    taro.sendLine("state 4,x");  // alice is refused: she is not told
    EXPECT_EQ(taro.readLine(), kOk);
    sync(alice);
    taro.sendLine("del184 ALICE");
    EXPECT_EQ(taro.readLine(), kOk);
    EXPECT_EQ(taro.readLine(), "#state alice,0,1,\"\"\r\n");
    EXPECT_EQ(alice.readLine(), "#state Taro,0,4,\"x\"\r\n");
    taro.sendLine("del184 alice");
    EXPECT_EQ(taro.readLine(), kFailed);

    taro.sendLine("deluser bob");
    EXPECT_EQ(taro.readLine(), kOk);
    EXPECT_EQ(taro.readLine(), "#dlu 0,bob,\"\",0\r\n");
    taro.sendLine("deluser bob");
    EXPECT_EQ(taro.readLine(), kFailed);
    taro.sendLine("ls 0");
    EXPECT_EQ(taro.readLine(), kOk);
    for (const char* line : {
             "#ls 0,support/,\"Support\",0,\"\",,,,,1,\"\"\r\n",
             "#ls 0,lobby@,\"Lobby\",0,\"\",,,,,1,\"\"\r\n",
             "#ls 0,alice,\"Alice A\",0,\"\",,,,,1,\"\"\r\n",
             "#ls 0,,\"\",0,\"\",,,,,0,\"\"\r\n",
         })
        EXPECT_EQ(taro.readLine(), line);
    taro.sendLine("lf 2");
    EXPECT_EQ(taro.readLine(), kOk);
    EXPECT_EQ(taro.readLine(), "#lf 2,\r\n");

    taro.sendLine("quit");
    EXPECT_EQ(taro.readLine(), kGoodbyeLine);
    EXPECT_EQ(alice.readLine(), "#state Taro,0,0,\"\"\r\n");
    EXPECT_EQ(profileFiles(), before);
}

// Files left under a guest's name (by a user who is gone) are not the guest's.
TEST_F(GuestTest, AGuestHasNoStoredProfile) {
    directory.setProperties("User/Taro", {{"UserType", "1"},
                                          {"UserHandleName", "Old Taro"},
                                          {"UserPasswordHint", "old hint"},
                                          {"UserSessionType", "1"},
                                          {"UserMaxSession", "0"},
                                          {"RecMsgs", "1,1,bob,0,\"old\"\\n"}});
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    const FileTree before = profileFiles();

    LineClient taro = guest("Taro");
    taro.sendLine("set");
    for (const char* line : {"sn=\r\n", "sa=127.0.0.1\r\n", "rc=0\r\n", "sf=0\r\n", "nm=0,0\r\n", "+OK\r\n"})
        EXPECT_EQ(taro.readLine(), line);
    taro.sendLine("getrec");
    EXPECT_EQ(taro.readLine(), kOk);
    EXPECT_EQ(taro.readLine(), "#rec 0,,,,\"\"\r\n");
    for (const char* command : {"delrec *", "chgrec 0,0"}) {
        taro.sendLine(command);
        EXPECT_EQ(taro.readLine(), kOk) << command;
    }
    taro.sendLine("getpwshint");
    EXPECT_EQ(taro.readLine(), kOk);
    EXPECT_EQ(taro.readLine(), "#pwshint 0,\"\"\r\n");
    taro.sendLine("getlogurl");
    EXPECT_EQ(taro.readLine(), kFailed);
    taro.sendLine("getname TARO");
    EXPECT_EQ(taro.readLine(), "+OK \"TARO\"\r\n");
    taro.sendLine("call support/");
    const std::string placed = taro.readLine();
    ASSERT_EQ(placed.substr(0, 4), "+OK ") << placed;
    const std::string callId = placed.substr(4, placed.size() - 6);
    taro.sendLine("ust " + callId);
    EXPECT_EQ(readUntil(taro, "#ust " + callId + ",Taro,"), "#ust " + callId + ",Taro,\"\",\"\"\r\n");

    alice.sendLine("setrec Taro,0,hello");  // a guest keeps no recorded messages
    EXPECT_EQ(alice.readLine(), kFailed);
    taro.sendLine("quit");
    taro.readUntilClosed();
    sync(alice);
    EXPECT_EQ(profileFiles(), before);
}

// A user whose line was taken out of the user list while logged in keeps the session.
TEST_F(GuestTest, AGuestThrowsOutOnlyAnEarlierGuestOfItsName) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient bob = loggedIn("bob");
    directory.writeList("User/UserInfo.ini", {"alice,alice,0"});

    LineClient first = guest("bob");
    sync(bob);
    LineClient second = guest("BOB");
    EXPECT_EQ(first.readUntilClosed(), "");
    sync(bob);
    sync(second);
    ASSERT_TRUE(waitForEvents("020003"));
    EXPECT_EQ(eventsWithCode("020003").size(), 1u);
}

TEST_F(GuestTest, GuestsMayNotBroadcast) {
    ASSERT_NO_FATAL_FAILURE(startServer());
    LineClient alice = loggedIn("alice");
    LineClient taro = guest("Taro");
    for (const char* command : {"sysmsg ,0,Title,Hello", "sysmsg alice,1,Title,Hello", "sysmsg support/,0,T,x"}) {
        taro.sendLine(command);
        EXPECT_EQ(taro.readLine(), kFailed) << command;
    }
    sync(alice);
    sync(taro);

    alice.sendLine("sysmsg ,0,Title,Hello");
    const std::string line = "#sysmsg 0,0,0,0,0,,,\"Hello\",\"Title\"\r\n";
    EXPECT_EQ(alice.readLine(), line);
    EXPECT_EQ(alice.readLine(), kOk);
    EXPECT_EQ(taro.readLine(), line);
    ASSERT_TRUE(waitForEvents("000040"));
    EXPECT_EQ(eventsWithCode("000040").size(), 1u);
}

} // namespace
} // namespace nalo::systest
