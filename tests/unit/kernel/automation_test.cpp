// The automation functions through which web applications reach the running server,
// called through the exported entry points on a started kernel.
#include "Kernel/core/settings.h"
#include "Kernel/directory/presence.h"
#include "Kernel/directory/registration.h"
#include "automation_kernel.h"

#include <csignal>
#include <string>
#include <vector>
#include <sys/resource.h>

using namespace nalo::kernel;
using namespace nalo::kernel::testing;

namespace {

// The first line of each list file written here; the entries follow it.
constexpr const char* kHeader = ";;;;;;;;;;;;;;;;;;;;\r\n";

class Automation : public AutomationKernel {
protected:
    // There are four users whose passwords are their ids, and dave's line ends in 2, which the
    // password cases show is kept. Alice's profile holds an escaped line break, and helper# is the
    // one agent.
    void prepare() override {
        writeUsers({"alice", "bob", "carol", "dave"});
        writeProfileFile("User/UserInfo.ini", std::string(kHeader) + "alice,alice,0\r\nbob,bob,0\r\ncarol,carol,0\r\ndave,dave,2\r\n");
        writeProfileFile("User/alice/Property.ini", "[UserInfo]\r\nUserName=Alice A\r\nUserProfile=first\\nsecond\r\n");
        writeProfileFile("Group/Groupinfo.ini", std::string(kHeader) + "help\r\n");
        writeProfileFile("Group/help/Property.ini", "[UserInfo]\r\nUserName=Help Desk\r\n");
        writeProfileFile("Group/help/Member.ini", std::string(kHeader) + "alice\r\nbob\r\n");
        writeProfileFile("Group/help/Staff.ini", std::string(kHeader) + "carol\r\n");
        writeProfileFile("Party/PartyInfo.ini", std::string(kHeader) + "lobby\r\n");
        writeProfileFile("Party/lobby/Property.ini", "[UserInfo]\r\nUserName=Lobby\r\n");
        writeProfileFile("Party/lobby/Member.ini", kHeader);
        writeProfileFile("Agent/AgentInfo.ini", std::string(kHeader) + "helper#\r\n");
        writeProfileFile("Agent/helper#/Property.ini", "[UserInfo]\r\nUserStateString=ready\r\n");
    }

    // These read back what the kernel wrote under Monitor or Cmd; the default (none) tells a
    // missing key from an empty one.
    static std::string monitor(std::string_view key) { return settings::readText("Monitor", key, "(none)"); }
    static std::string command(std::string_view key) { return settings::readText("Cmd", key, "(none)"); }
};

// An automation call and what it answers.
struct Case {
    const char* what;
    int code;
    std::vector<Word> words;
    int result;
    std::string output;  // compared when a word is the output buffer
};

// Runs each case through call. The output is compared only when a word is the buffer, because
// otherwise the buffer still holds the fill that call put in.
void expectAnswers(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const Answer answer = AutomationKernel::call(c.code, c.words);
        EXPECT_EQ(answer.result, c.result) << c.what;
        const bool writes = std::any_of(c.words.begin(), c.words.end(), [](const Word& w) { return w.kind == Word::Kind::output; });
        if (writes) {
            EXPECT_EQ(answer.output, c.output) << c.what;
        }
    }
}

// Each code goes through both entry points. Through call, with five output buffers, it answers 0
// and writes none of them, VeskExtFunction answers 1, and the settings file comes out exactly as
// it went in.
TEST_F(Automation, CodesOutsideTheTablesDoNothing) {
    const std::string settingsBefore = profileFile("SeverInfo.ini");
    for (const int code : {-1, 0, 129, 164, 180, 199, 201, 1000}) {
        const Answer answer = call(code, {out, out, out, out, out});
        EXPECT_EQ(answer.result, 0) << code;
        EXPECT_TRUE(answer.outputUntouched) << code;
        EXPECT_EQ(VeskExtFunction(code), 1) << code;
    }
    EXPECT_EQ(profileFile("SeverInfo.ini"), settingsBefore);
}

TEST_F(Automation, AnswersAboutUsersGroupsAndParties) {
    // Alice is logged in with a state and client information, and her request key for seed comes
    // from the fixture, so the cases can compare against all three.
    const std::string alice = logIn("alice");
    poll(alice, "state 1,at desk");
    poll(alice, "ci CON=WEB,VER=2");
    const std::string key = requestKey("seed", "alice");
    // Several calls match ids in any case. Unknown, null or unsafe ids, and ids of the wrong kind,
    // answer 0 or an empty text.
    expectAnswers({
        {"state code of a logged-in user", 135, {text("alice"), out}, 0, "1"},
        {"state code of a user not logged in", 135, {text("bob"), out}, 0, "0"},
        {"state code of a null id", 135, {null, out}, 0, "0"},
        {"state code of an agent", 135, {text("HELPER#"), out}, 0, "1"},
        {"state text", 134, {text("ALICE"), out}, 0, "at desk"},
        {"state text of a user not logged in", 134, {text("bob"), out}, 0, ""},
        {"client information item", 159, {text("alice"), text("ver"), out}, 0, "2"},
        {"client information item not given", 159, {text("alice"), text("OS"), out}, 0, ""},
        {"client information of a user not logged in", 159, {text("bob"), text("CON"), out}, 0, ""},
        {"connection key of a relay session", 160, {text("Alice"), out}, 0, alice},
        {"connection key of a user not logged in", 160, {text("bob"), out}, 0, ""},
        {"connection key of a session without one", 160, {text("helper#"), out}, 0, ""},
        {"people in a party without a call", 137, {text("lobby@")}, 0, ""},
        {"people of an id that is no party", 137, {text("alice")}, 0, ""},
        {"party name", 138, {text("lobby@"), out}, 1, "Lobby"},
        {"group name", 145, {text("help/"), out}, 1, "Help Desk"},
        {"group member in any case", 139, {text("help/"), text("BOB")}, 1, ""},
        {"not a group member", 139, {text("help/"), text("carol")}, 0, ""},
        {"member of an id that is no group", 139, {text("alice"), text("alice")}, 0, ""},
        {"member with an unsafe id", 139, {text("help/"), text("../alice")}, 0, ""},
        {"group staff", 140, {text("help/"), text("carol")}, 1, ""},
        {"not group staff", 140, {text("help/"), text("alice")}, 0, ""},
        {"group members", 141, {text("help/")}, 2, ""},
        {"members of an id that is no group", 141, {text("help")}, 0, ""},
        {"group staff count", 142, {text("help/")}, 1, ""},
        {"unlisted id taken off a group", 143, {text("help/"), text("dave"), number(0)}, 0, ""},
        {"staff of an id that is no group", 144, {text("alice"), text("dave"), number(1)}, 0, ""},
        {"password in another case", 146, {text("alice"), text("ALICE")}, 1, ""},
        {"wrong password", 146, {text("alice"), text("bob")}, 0, ""},
        {"null password", 146, {text("alice"), null}, 0, ""},
        {"unknown user", 146, {text("nobody"), text("nobody")}, 0, ""},
        {"request key", 157, {text("alice"), text("seed"), out}, 0, key},
        {"valid request key", 147, {text("alice"), text("seed"), text(key)}, 1, ""},
        {"wrong request key", 147, {text("alice"), text("seed"), text("0000000000000000")}, 0, ""},
        {"registered user in any case", 158, {text("ALICE")}, 1, ""},
        {"agent", 158, {text("helper#")}, 1, ""},
        {"unknown id", 158, {text("nobody")}, 0, ""},
        {"unsafe id", 158, {text("../alice")}, 0, ""},
        {"null id", 158, {null}, 0, ""},
        {"password under a lower-case key", 150, {text("alice"), text("userpassword"), out}, 0, "alice"},
        {"password of an unknown id", 150, {text("nobody"), text("UserPassword"), out}, 0, ""},
        {"stored text with its line breaks", 150, {text("alice"), text("UserProfile"), out}, 0, "first\r\nsecond"},
        {"property of a group", 150, {text("help/"), text("username"), out}, 0, "Help Desk"},
        {"property not set", 150, {text("bob"), text("UserName"), out}, 0, ""},
        {"property of an unsafe id", 150, {text("../alice"), text("UserName"), out}, 0, ""},
    });
}

TEST_F(Automation, GroupListsChangeAndReportTheListOperation) {
    // The changes build on each other in order, and a third word of 7 adds like 1 while 0 removes.
    // The files read at the end show only the accepted changes: dave came and went, carol left the
    // staff for alice, and bob's own list gained carol. The unsafe owner and the id with a comma
    // added nothing.
    expectAnswers({
        {"member added", 143, {text("help/"), text("dave"), number(1)}, 1, ""},
        {"member added again", 143, {text("help/"), text("DAVE"), number(7)}, 1, ""},
        {"member counted", 141, {text("help/")}, 3, ""},
        {"member removed", 143, {text("help/"), text("dave"), number(0)}, 1, ""},
        {"member removed again", 143, {text("help/"), text("dave"), number(0)}, 0, ""},
        {"a user's contact list", 143, {text("bob"), text("carol"), number(1)}, 1, ""},
        {"an id that is not one line", 143, {text("help/"), text("eve,x"), number(1)}, 0, ""},
        {"an unsafe owner", 143, {text("../help/"), text("eve"), number(1)}, 0, ""},
        {"staff added", 144, {text("help/"), text("alice"), number(1)}, 1, ""},
        {"staff counted", 142, {text("help/")}, 2, ""},
        {"staff removed", 144, {text("help/"), text("carol"), number(0)}, 1, ""},
    });
    EXPECT_EQ(profileFile("Group/help/Member.ini"), std::string(kHeader) + "alice\r\nbob\r\n");
    EXPECT_EQ(profileFile("Group/help/Staff.ini"), std::string(kHeader) + "alice\r\n");
    EXPECT_EQ(profileFile("User/bob/Member.ini"), std::string(kHeader) + "carol\r\n");
}

TEST_F(Automation, MonitorFiguresPresenceProbeAndLoggedInIds) {
    logIn("alice");
    logIn("bob");
    // Writes the figures under Monitor. Logon is 2 for the two users; helper# is not counted,
    // though it heads the id list below.
    EXPECT_EQ(call(130, {}).result, 0);
    EXPECT_EQ(monitor("Logon"), "2");
    EXPECT_NE(monitor("Disk"), "(none)");

    // The probe takes its id from Cmd Arg1, in any case, and writes 1 or 0 to Result1. Both entry
    // points run it, with VeskExtFunction answering 1 and call answering 0.
    settings::writeText("Cmd", "Arg1", "ALICE");
    EXPECT_EQ(VeskExtFunction(132), 1);
    EXPECT_EQ(command("Result1"), "1");
    settings::writeText("Cmd", "Arg1", "carol");
    EXPECT_EQ(call(132, {}).result, 0);
    EXPECT_EQ(command("Result1"), "0");

    // Writes the logged-in ids to Result.txt, the agent first and then alice and bob.
    EXPECT_EQ(VeskExtFunction(133), 1);
    EXPECT_EQ(profileFile("Result.txt"), "helper#\r\nalice\r\nbob\r\n");
}

TEST_F(Automation, BroadcastsFromTheSettingsAndFromTheCaller) {
    const std::string alice = logIn("alice");
    // A broadcast from the settings reaches alice, and Result2 records 1 once it is sent.
    settings::writeText("SeverInfo", "AdminBroadcastMsg", "closing soon");
    settings::writeText("SeverInfo", "AdminBroadcastTitle", "News");
    settings::writeText("SeverInfo", "AdminBroadcastLevel", "1");
    EXPECT_EQ(VeskExtFunction(131), 1);
    EXPECT_EQ(poll(alice, ""), "#sysmsg 0,1,0,0,0,,,\"closing soon\",\"News\"\r\n");
    EXPECT_EQ(command("Result2"), "1");

    // Naming a user who is not logged in narrows the broadcast to that user, so alice gets nothing
    // and Result2 is 0.
    settings::writeText("SeverInfo", "AdminBroadcastUser", "bob");
    VeskExtFunction(131);
    EXPECT_EQ(command("Result2"), "0");
    EXPECT_EQ(poll(alice, ""), "");

    // An empty message sends nothing and leaves Result2 as it was.
    settings::writeText("SeverInfo", "AdminBroadcastMsg", "");
    settings::writeText("Cmd", "Result2", "untouched");
    VeskExtFunction(131);
    EXPECT_EQ(command("Result2"), "untouched");

    // The host has escaped the message; a raw line break left in it never splits the line.
    EXPECT_EQ(call(131, {text("2"), text(""), text("Title"), text("a\\nb\r\nc")}).result, 1);
    EXPECT_EQ(poll(alice, ""), "#sysmsg 0,2,0,0,0,,,\"a\\nbc\",\"Title\"\r\n");
    // From the caller the words are level, user, title and message. A null title gives an empty
    // quoted field, and a user who is not logged in gives 0.
    EXPECT_EQ(call(131, {text("0"), text("alice"), null, text("hi")}).result, 1);
    EXPECT_EQ(poll(alice, ""), "#sysmsg 0,0,0,0,0,,,\"hi\",\"\"\r\n");
    EXPECT_EQ(call(131, {text("0"), text("bob"), text("t"), text("hi")}).result, 0);
}

TEST_F(Automation, RefreshWritesTheFiguresAndReloadsTheAgents) {
    writeProfileFile("Agent/AgentInfo.ini", std::string(kHeader) + "helper#\r\nsales#\r\n");
    writeProfileFile("Agent/sales#/Property.ini", "[UserInfo]\r\nUserStateString=open\r\n");
    // sales# is in the agent list file but not yet loaded, so its state code is 0 until the
    // refresh.
    EXPECT_EQ(call(135, {text("sales#"), out}).output, "0");
    EXPECT_EQ(VeskExtFunction(200), 1);
    EXPECT_EQ(call(135, {text("sales#"), out}).output, "1");
    EXPECT_EQ(call(134, {text("sales#"), out}).output, "open");
    // Logon is 0 because no user is logged in; the loaded agents are not counted.
    EXPECT_EQ(monitor("Logon"), "0");

    // The changed state text shows at once, without another refresh.
    writeProfileFile("Agent/sales#/Property.ini", "[UserInfo]\r\nUserStateString=closed\r\n");
    EXPECT_EQ(call(134, {text("sales#"), out}).output, "closed");
}

TEST_F(Automation, RefreshOfAPausedServerLeavesTheAgentsOffLine) {
    server().pause();
    // On a paused server the refresh answers 0, and helper#, on line in the other tests, reads as
    // state 0.
    EXPECT_EQ(call(200, {}).result, 0);
    EXPECT_EQ(call(135, {text("helper#"), out}).output, "0");
    EXPECT_EQ(monitor("Logon"), "0");
}

TEST_F(Automation, RegistersAndUnregistersUsers) {
    // The key is made for newuser with seed s1, so the wrong-key case fails with the same key
    // under another id.
    const std::string key = requestKey("s1", "newuser");
    // The cases run in order. Registering answers 0 when done, 4 when the user is already there, 1
    // for a bad or null id, 2 when the passwords differ and 3 for a wrong key. Unregistering
    // answers 2 for a wrong password, 1 for an unknown id and 0 when done, taking id and password
    // in any case.
    expectAnswers({
        {"registered", 148, {text("newuser"), text("pw1"), text("pw1"), text("s1"), text(key)}, 0, ""},
        {"registered already", 148, {text("newuser"), text("pw1"), text("pw1"), text("s1"), text(key)}, 4, ""},
        {"bad id", 148, {text("New!"), text("pw1"), text("pw1"), text("s1"), text(key)}, 1, ""},
        {"null words", 148, {null, null, null, null, null}, 1, ""},
        {"passwords differ", 148, {text("other"), text("pw1"), text("pw2"), text("s1"), text(key)}, 2, ""},
        {"wrong key", 148, {text("other"), text("pw1"), text("pw1"), text("s1"), text(key)}, 3, ""},
        {"the new user's password", 146, {text("newuser"), text("PW1")}, 1, ""},
        {"unregistered: wrong password", 149, {text("newuser"), text("pw2")}, 2, ""},
        {"unregistered: unknown", 149, {text("nobody"), text("pw1")}, 1, ""},
        {"unregistered", 149, {text("NEWUSER"), text("Pw1")}, 0, ""},
        {"gone", 158, {text("newuser")}, 0, ""},
    });
    // Unregistering takes the user's folder with it.
    EXPECT_FALSE(profileFileExists("User/newuser"));
}

// While it lives, no file of this process can grow beyond one byte: every rewrite fails.
class FileWritesFail {
public:
    // The soft file-size limit drops to one byte, while the hard limit copied from before_ stays.
    // SIGXFSZ is ignored first, so a write past the limit fails with an error instead of ending
    // the test process.
    FileWritesFail() {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = before_;
        tiny.rlim_cur = 1;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    // Restores the limit before the handler, so no write can pass a one-byte limit once SIGXFSZ
    // has its old action again.
    ~FileWritesFail() {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    // The limits as found, which the destructor puts back.
    rlimit before_{};
    // The SIGXFSZ action that the constructor replaced.
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(Automation, AUserWhoseLineCannotBeRemovedKeepsEverything) {
    // Alice is on bob's contact list, and her registered.ini names bob; both files must stay as
    // they are below.
    writeProfileFile("User/alice/registered.ini", "bob\r\n");
    writeProfileFile("User/bob/Member.ini", std::string(kHeader) + "alice\r\n");
    // Read before the limit goes on; profileFile drains pending writes first.
    const std::string users = profileFile("User/UserInfo.ini");
    {
        FileWritesFail failing;
        // With every rewrite failing, the unregister answers 1 and leaves the user list, alice's
        // folder and bob's list as they were, and her password still works afterwards.
        EXPECT_EQ(call(149, {text("alice"), text("alice")}).result, 1);
    }
    EXPECT_EQ(profileFile("User/UserInfo.ini"), users);
    EXPECT_TRUE(profileFileExists("User/alice/Property.ini"));
    EXPECT_EQ(profileFile("User/bob/Member.ini"), std::string(kHeader) + "alice\r\n");
    EXPECT_EQ(call(146, {text("alice"), text("alice")}).result, 1);
}

TEST_F(Automation, SetsPasswordsInTheUserList) {
    // Every set answers 0, even when refused, so the user list read at the end shows the effect.
    // Values with a comma or a line break, and null values, are refused, so bob keeps bob. A group
    // id, an unsafe id and an id holding a comma add nothing. Newbie gets a line of its own ending
    // in 0, but no folder.
    expectAnswers({
        {"password changed", 151, {text("alice"), text("UserPassword"), text("secret")}, 0, ""},
        {"password changed, key in another case", 151, {text("DAVE"), text("userpassword"), text("Fresh")}, 0, ""},
        {"new user without a folder", 151, {text("newbie"), text("USERPASSWORD"), text("pw")}, 0, ""},
        {"a comma would split the line", 151, {text("bob"), text("UserPassword"), text("a,b")}, 0, ""},
        {"a line break would add a line", 151, {text("bob"), text("UserPassword"), text("x\r\nmallory,x,0")}, 0, ""},
        {"an empty password", 151, {text("bob"), text("UserPassword"), null}, 0, ""},
        {"an id that is no user", 151, {text("help/"), text("UserPassword"), text("pw")}, 0, ""},
        {"an unsafe id", 151, {text("../x"), text("UserPassword"), text("pw")}, 0, ""},
        {"an id that is not one field", 151, {text("mal,lory"), text("UserPassword"), text("pw")}, 0, ""},
        {"the changed password", 150, {text("alice"), text("UserPassword"), out}, 0, "secret"},
        {"the new user", 158, {text("newbie")}, 1, ""},
    });
    EXPECT_EQ(profileFile("User/UserInfo.ini"),
              std::string(kHeader) + "alice,secret,0\r\nbob,bob,0\r\ncarol,carol,0\r\ndave,Fresh,2\r\nnewbie,pw,0\r\n");
    EXPECT_FALSE(profileFileExists("User/newbie"));
}

TEST_F(Automation, SetsPropertiesStoredAsText) {
    const std::string before = profileFile("User/bob/Property.ini");
    // A stored text keeps its line break and backslash when read back. The last check shows them
    // escaped on disk: the break as a backslash and n, the backslash doubled.
    EXPECT_EQ(call(151, {text("bob"), text("UserProfile"), text("one\r\ntwo\\")}).result, 0);
    EXPECT_EQ(call(150, {text("bob"), text("UserProfile"), out}).output, "one\r\ntwo\\");
    // A group's property is set the same way and reads back as the group name.
    EXPECT_EQ(call(151, {text("help/"), text("UserName"), text("Help")}).result, 0);
    EXPECT_EQ(call(145, {text("help/"), out}).output, "Help");
    // A null value stores an empty value, written as UserName= in the file.
    EXPECT_EQ(call(151, {text("alice"), text("UserName"), null}).result, 0);
    EXPECT_EQ(call(150, {text("alice"), text("UserName"), out}).output, "");
    EXPECT_NE(profileFile("User/alice/Property.ini").find("UserName=\r\n"), std::string::npos);

    // Keys that would not stay one key of the file are not written.
    for (const char* key : {"X\r\n[Other]\r\nY", "A=B", "[UserInfo]", ";note", ""})
        call(151, {text("bob"), text(key), text("v")});
    EXPECT_EQ(profileFile("User/bob/Property.ini"), before + "UserProfile=one\\ntwo\\\\\r\n");
}

TEST_F(Automation, ChangesTheContactsOfALoggedInOwnerThroughItsSession) {
    const std::string alice = logIn("alice");
    // With the owner alice logged in, the change goes through her session. She is sent +OK and an
    // adu line for bob, her Member.ini gains bob in lower case, and bob's registered.ini names
    // her. Only the first 17 bytes of the reply are compared.
    EXPECT_EQ(call(161, {text("BOB"), text("alice")}).result, 1);
    EXPECT_EQ(poll(alice, "").substr(0, 17), "+OK\r\n#adu 0,bob,\"");
    EXPECT_EQ(profileFile("User/alice/Member.ini"), std::string(kHeader) + "bob\r\n");
    EXPECT_EQ(profileFile("User/bob/registered.ini"), "alice\r\n");

    // Removal sends a dlu line, cuts her Member.ini back to its first line and empties bob's
    // registered.ini.
    EXPECT_EQ(call(162, {text("bob"), text("ALICE")}).result, 1);
    EXPECT_EQ(poll(alice, "").substr(0, 17), "+OK\r\n#dlu 0,bob,\"");
    EXPECT_EQ(profileFile("User/alice/Member.ini"), kHeader);
    EXPECT_EQ(profileFile("User/bob/registered.ini"), "");

    // Removing again answers 0, and the session gets an -ERR reply.
    EXPECT_EQ(call(162, {text("bob"), text("alice")}).result, 0);
    EXPECT_EQ(poll(alice, "").substr(0, 5), "-ERR ");
}

TEST_F(Automation, ChangesTheContactsOfALoggedOutOwnerInItsFiles) {
    // Without a session the lists change only in the files. A second add answers 1 yet leaves one
    // entry, and unknown, unsafe or null ids answer 0.
    expectAnswers({
        {"added", 161, {text("Alice"), text("bob")}, 1, ""},
        {"added again", 161, {text("alice"), text("bob")}, 1, ""},
        {"an agent added", 161, {text("helper#"), text("BOB")}, 1, ""},
        {"an unknown id", 161, {text("nobody"), text("bob")}, 0, ""},
        {"an unknown owner", 161, {text("alice"), text("nobody")}, 0, ""},
        {"an unsafe owner", 161, {text("alice"), text("../bob")}, 0, ""},
        {"a null id", 161, {null, text("bob")}, 0, ""},
        {"the agent removed", 162, {text("helper#"), text("bob")}, 1, ""},
        {"not listed", 162, {text("carol"), text("bob")}, 0, ""},
    });
    // Only alice stays on bob's list, since the agent added to it was taken off again.
    EXPECT_EQ(profileFile("User/bob/Member.ini"), std::string(kHeader) + "alice\r\n");
    EXPECT_EQ(profileFile("User/alice/registered.ini"), "bob\r\n");
    // Removal clears both files, and a second removal answers 0.
    EXPECT_EQ(call(162, {text("alice"), text("bob")}).result, 1);
    EXPECT_EQ(profileFile("User/bob/Member.ini"), kHeader);
    EXPECT_EQ(profileFile("User/alice/registered.ini"), "");
    EXPECT_EQ(call(162, {text("alice"), text("bob")}).result, 0);
}

class AutomationWithoutAgents : public AutomationKernel {
protected:
    // Only alice, with no agent files, so nobody is on line.
    void prepare() override { writeUsers({"alice"}); }
};

TEST_F(AutomationWithoutAgents, LoggedInIdsAreAnEmptyFileWhenNobodyIsOnLine) {
    // A stale Result.txt is there first; listing the ids replaces it with an empty file rather
    // than leaving it or deleting it.
    writeProfileFile("Result.txt", "old\r\n");
    EXPECT_EQ(call(133, {}).result, 0);
    EXPECT_TRUE(profileFileExists("Result.txt"));
    EXPECT_EQ(profileFile("Result.txt"), "");
}

} // namespace
