/*
 * Tests the profile store reached through profiles() and the directory helpers built on it. It
 * covers how ids and kind numbers map to paths below the profile folder and how Property.ini keys
 * are read and written. It also covers case-insensitive lookup of existing folders and files,
 * rejection of ids that could leave the profile folder, registered-id lists, staff and display
 * names, and which groups and parties a session may see or join. ProfileStoreFiles gives each test
 * a fresh temporary profile folder with CRLF fixture files and TalkSession callers; the
 * ProfilePaths tests only compute relative paths.
 */
#include "Kernel/core/settings.h"
#include "Kernel/core/talk_session.h"
#include "Store/profile_store.h"
#include "profile_work_space.h"
#include "Kernel/directory/registration.h"
#include "Kernel/directory/visibility.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

using namespace nalo::kernel;
using namespace nalo::store;
using nalo::kernel::profiles;
using nalo::kernel::testing::ProfileWorkSpace;

namespace {

class ProfileStoreFiles : public ProfileWorkSpace {
protected:
    // Replaces any earlier Property.ini in that folder with the UserInfo section plus the given
    // lines.
    void property(const std::string& folder, std::string_view lines) {
        write(std::string(folder) + "/Property.ini", "[UserInfo]\r\n" + std::string(lines));
    }
    // Only userId and anonymous are set; the constructor arguments 0 and 1 are passed as they
    // stand.
    static std::unique_ptr<TalkSession> session(std::string_view userId, bool anonymous = false) {
        auto s = std::make_unique<TalkSession>(0, 1);
        s->userId = std::string(userId);
        s->anonymous = anonymous;
        return s;
    }
};

using Names = std::vector<std::string>;

} // namespace

// ---- paths ----

TEST(ProfilePaths, TheSuffixWinsOverTheKindNumber) {
    const struct {
        std::string_view id;
        int kind;
        std::string_view path;
    } cases[] = {
        {"alice", 0, "User/alice/Property.ini"},
        {"alice", 1, "User/alice/Property.ini"},
        {"sales", 2, "Group/sales/Property.ini"},
        {"sales/", 2, "Group/sales/Property.ini"},
        {"sales/", 0, "Group/sales/Property.ini"},
        {"fans", 3, "Party/fans/Property.ini"},
        {"fans@", 0, "Party/fans/Property.ini"},
        {"bot#", 0, "Agent/bot#/Property.ini"},  // an agent's folder is named by its whole id
        {"bot", 4, "Agent/bot/Property.ini"},
        {"alice", 5, ""},
        {"alice", -1, ""},
        {"", 0, ""},
        {"../x", 2, ""},
        {"a\\b", 0, ""},
    };
    // A trailing slash marks a group and @ a party whatever the kind; # stays in an agent's folder
    // name. Kinds outside 0 to 4, empty ids, .. and backslashes give "".
    for (const auto& c : cases) EXPECT_EQ(propertyPath(c.id, c.kind), c.path) << c.id << " " << c.kind;
}

TEST(ProfilePaths, ListsOfEachKind) {
    // Member lists follow the same suffixes, but unlike propertyPath the agent's # is dropped, so
    // bot# maps to Agent/bot.
    EXPECT_EQ(memberListPath("alice"), "User/alice/Member.ini");
    EXPECT_EQ(memberListPath("sales/"), "Group/sales/Member.ini");
    EXPECT_EQ(memberListPath("fans@"), "Party/fans/Member.ini");
    EXPECT_EQ(memberListPath("bot#"), "Agent/bot/Member.ini");
    EXPECT_EQ(memberListPath(""), "");
    EXPECT_EQ(memberListPath("a/b"), "");
    // Only a group has a staff list; a plain user id or a party id gives "".
    EXPECT_EQ(staffListPath("sales/"), "Group/sales/Staff.ini");
    EXPECT_EQ(staffListPath("sales"), "");
    EXPECT_EQ(staffListPath("fans@"), "");
    // userFile takes only a plain user id; a group suffix, .. or a control byte gives "".
    EXPECT_EQ(userFile("alice", "184.ini"), "User/alice/184.ini");
    EXPECT_EQ(userFile("x/", "Member.ini"), "");
    EXPECT_EQ(userFile("..", "Member.ini"), "");
    EXPECT_EQ(userFile("\x01", "Member.ini"), "");
}

// ---- property files ----

TEST_F(ProfileStoreFiles, AGroupIdWithAndWithoutItsSuffixReachesTheSameFile) {
    // setString fails where no folder exists (see MissingFilesAndKeysReadAsDefaults), so an empty
    // member list creates the group folder first.
    write("Group/sales/Member.ini", "");
    EXPECT_TRUE(profiles().setString("sales/", 0, "UserName", "Sales"));
    EXPECT_EQ(profiles().getString("sales", 2, "UserName"), "Sales");
    EXPECT_TRUE(profiles().setInt("sales", 2, "MaximLogon", 25));
    // The capitalised id with its suffix and kind 3 still reaches the group file, because the
    // suffix outranks the kind; the default 10 goes unused.
    EXPECT_EQ(profiles().getInt("SALES/", 3, "MaximLogon", 10), 25);
    // New keys are appended in the order they were set, with CRLF ends kept.
    EXPECT_EQ(read("Group/sales/Property.ini"), "[UserInfo]\r\nUserName=Sales\r\nMaximLogon=25\r\n");
}

TEST_F(ProfileStoreFiles, IdsInAnotherCaseFindTheExistingFolder) {
    property("User/alice", "UserHandleName=Ally\r\n");
    EXPECT_EQ(profiles().getString("ALICE", 0, "UserHandleName"), "Ally");
    EXPECT_TRUE(profiles().setInt("Alice", 0, "UserLogin", 1));
    EXPECT_EQ(profiles().getInt("alice", 0, "UserLogin", 0), 1);
    // Writing under another case reuses the lowercase folder instead of making a second one.
    EXPECT_FALSE(exists("User/Alice"));
}

TEST_F(ProfileStoreFiles, AFolderMadeJustNowIsFoundInAnotherCase) {
    // Enough users for the user folder's listing to be kept between lookups.
    for (int i = 0; i < 100; ++i) property("User/user" + std::to_string(i), "UserHandleName=u\r\n");
    // This first lookup in another case lists the user folder, and NEWBIE is absent from that
    // listing.
    EXPECT_EQ(profiles().getString("USER50", 0, "UserHandleName"), "u");
    EXPECT_EQ(profiles().getString("NEWBIE", 0, "UserHandleName", "none"), "none");
    struct stat before;
    ASSERT_EQ(::stat(full("User").c_str(), &before), 0);

    property("User/newbie", "UserHandleName=n\r\n");
    // Even with the user folder's modification time put back as it was.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // With the mtime restored, a check of the folder's mtime alone would trust the old listing;
    // the lookup must still find the new folder.
    ASSERT_EQ(::utimensat(AT_FDCWD, full("User").c_str(), times, 0), 0);
    EXPECT_EQ(profiles().getString("NEWBIE", 0, "UserHandleName", "none"), "n");
    EXPECT_TRUE(profiles().setInt("Newbie", 0, "UserLogin", 1));
    EXPECT_EQ(read("User/newbie/Property.ini"), "[UserInfo]\r\nUserHandleName=n\r\nUserLogin=1\r\n");

    // A removed folder must not be served from the kept listing; reading it gives the default.
    std::filesystem::remove_all(full("User/user50"));
    EXPECT_EQ(profiles().getString("USER50", 0, "UserHandleName", "gone"), "gone");
}

// Resolved paths are remembered between uses; a folder renamed to another case, or a
// file made again in another case, is followed and never doubled.
TEST_F(ProfileStoreFiles, RenamedFoldersAndFilesAreFollowed) {
    property("User/alice", "UserHandleName=Ally\r\n");
    write("User/alice/Member.ini", "bob\r\n");
    // These calls resolve and remember the lowercase paths before the rename below.
    EXPECT_EQ(profiles().getString("alice", 0, "UserHandleName"), "Ally");
    EXPECT_TRUE(profiles().containsKey("User/alice/Member.ini", "bob"));

    // The remembered paths no longer exist after this; reads and writes must find ALICE and write
    // into it.
    std::filesystem::rename(full("User/alice"), full("User/ALICE"));
    EXPECT_EQ(profiles().getString("alice", 0, "UserHandleName"), "Ally");
    EXPECT_TRUE(profiles().containsKey("User/alice/Member.ini", "bob"));
    EXPECT_TRUE(profiles().setInt("alice", 0, "UserLogin", 1));
    EXPECT_TRUE(profiles().appendKey("User/alice/Member.ini", "carol", "carol"));
    EXPECT_EQ(read("User/ALICE/Property.ini"), "[UserInfo]\r\nUserHandleName=Ally\r\nUserLogin=1\r\n");
    EXPECT_EQ(read("User/ALICE/Member.ini"), "bob\r\ncarol\r\n");

    std::filesystem::remove(full("User/ALICE/Property.ini"));
    // The file is remade in capitals; the write must update PROPERTY.INI instead of creating a
    // second Property.ini beside it.
    write("User/ALICE/PROPERTY.INI", "[UserInfo]\r\nUserLogin=1\r\n");
    EXPECT_TRUE(profiles().setInt("alice", 0, "UserLogin", 0));
    EXPECT_EQ(read("User/ALICE/PROPERTY.INI"), "[UserInfo]\r\nUserLogin=0\r\n");
    EXPECT_FALSE(exists("User/ALICE/Property.ini"));
}

TEST_F(ProfileStoreFiles, MissingFilesAndKeysReadAsDefaults) {
    EXPECT_EQ(profiles().getString("nobody", 0, "UserHandleName", "none"), "none");
    EXPECT_EQ(profiles().getInt("nobody", 0, "UserHandleNameOpen", 1), 1);
    property("User/alice", "UserType=x\r\nUserSex=12abc\r\n");
    // The default is used only when the key is missing: a value with no digits reads as 0, and
    // 12abc reads as its leading 12.
    EXPECT_EQ(profiles().getInt("alice", 0, "UserType", 7), 0);
    EXPECT_EQ(profiles().getInt("alice", 0, "UserSex", 2), 12);
    // No folder is created for a write, so an id without a folder cannot be written.
    EXPECT_FALSE(profiles().setString("nobody", 0, "UserLogin", "1"));  // no folder, no file
}

TEST_F(ProfileStoreFiles, UnsafeIdsNeverReachTheFileSystem) {
    // The fixtures put a registered line and a property file where ../x would lead, so any lookup
    // that let it through would find them.
    write("User/UserInfo.ini", "../x,pw,0\r\na/b,pw,0\r\n");
    property("x", "UserName=outside\r\nUserValidation=0\r\n");
    write("Group/x/Member.ini", "../x\r\n");
    // The id "\x01" "a" is split into two literals so the hex escape ends after 01.
    for (const std::string_view id : {"../x", "a/b", "..", "\x01" "a", ""}) {
        EXPECT_EQ(profiles().registeredLine(id, true), "") << id;
        EXPECT_EQ(profiles().canonicalId(id, true), "") << id;
        EXPECT_EQ(profiles().getString(id, 2, "UserName", "default"), "default") << id;
        EXPECT_EQ(profiles().displayName(id, 2), "") << id;
        EXPECT_FALSE(profiles().setString(id, 0, "UserName", "x")) << id;
        EXPECT_TRUE(profiles().staffList(id).empty()) << id;
    }
    // The file reached by ../x/ has UserValidation=0, which admits anyone (compare help/ below),
    // so false shows the id was refused before any file was read.
    EXPECT_FALSE(nalo::kernel::admitsCaller("../x/", *session("alice")));
    // The outside file is unchanged by the setString calls in the loop.
    EXPECT_EQ(read("x/Property.ini"), "[UserInfo]\r\nUserName=outside\r\nUserValidation=0\r\n");
}

// ---- registered ids ----

TEST_F(ProfileStoreFiles, RegisteredLinesOfUsersAndAgents) {
    // Lines beginning with a semicolon are skipped; matching ignores case, returns the line as
    // written, and canonicalId gives its first field.
    write("User/UserInfo.ini", std::string(kListHeader) + "Alice,pw,0\r\nbob,secret,0\r\n;carol,pw,0\r\n");
    write("Agent/AgentInfo.ini", std::string(kListHeader) + "Helper#\r\n");
    EXPECT_EQ(profiles().registeredLine("alice", false), "Alice,pw,0");
    EXPECT_EQ(profiles().canonicalId("ALICE", false), "Alice");
    EXPECT_EQ(profiles().canonicalId("bob", true), "bob");
    EXPECT_EQ(profiles().registeredLine("carol", true), "");
    // The second argument decides whether agents are searched too; user ids are found either way.
    EXPECT_EQ(profiles().registeredLine("helper#", true), "Helper#");
    EXPECT_EQ(profiles().canonicalId("HELPER#", true), "Helper#");
    EXPECT_EQ(profiles().registeredLine("helper#", false), "");
    // An agent id matches only with its #, and a group suffix never matches a user line.
    EXPECT_EQ(profiles().registeredLine("helper", true), "");
    EXPECT_EQ(profiles().registeredLine("alice/", true), "");
}

TEST_F(ProfileStoreFiles, TheUserCountGoesToTheMonitorSection) {
    // The header, the commented line and the empty line are not counted, but the last line without
    // CRLF is, giving 3.
    write("User/UserInfo.ini", std::string(kListHeader) + "alice,pw,0\r\n;x\r\nbob,pw,0\r\n\r\ncarol,pw,0");
    nalo::kernel::writeUserCount();
    EXPECT_EQ(settings::readInt("Monitor", "User", -1), 3);
}

// ---- staff and display names ----

TEST_F(ProfileStoreFiles, StaffOfGroupsPartiesAndEveryoneElse) {
    write("Group/help/Staff.ini", std::string(kListHeader) + "alice\r\nbot#\r\n");
    write("Party/fans/Member.ini", "bob\r\ncarol\r\n");
    // A group's staff come from Staff.ini and a party's from Member.ini; a missing list is empty;
    // a user or agent is its own only staff.
    EXPECT_EQ(profiles().staffList("help/"), (Names{"alice", "bot#"}));
    EXPECT_EQ(profiles().staffList("HELP/"), (Names{"alice", "bot#"}));
    EXPECT_EQ(profiles().staffList("fans@"), (Names{"bob", "carol"}));
    EXPECT_EQ(profiles().staffList("empty/"), Names{});
    EXPECT_EQ(profiles().staffList("alice"), Names{"alice"});
    EXPECT_EQ(profiles().staffList("bot#"), Names{"bot#"});
}

TEST_F(ProfileStoreFiles, DisplayNames) {
    property("User/alice", "UserHandleName=Ally\r\nUserName=Alice Liddell\r\n");
    property("User/bob", "UserHandleName=Bobby\r\nUserHandleNameOpen=0\r\n");
    property("Agent/bot#", "UserHandleName=Robo\r\n");
    property("Group/sales", "UserName=Sales Dept\r\n");
    property("Party/fans", "UserName=Fan Club\r\n");
    // help shows a default staff handle, quiet turns the setting off but has a default, and bare
    // has no default.
    property("Group/help", "IsShowStaffHandle=1\r\nDefShowStaffHandle=Staff\r\n");
    property("Group/quiet", "IsShowStaffHandle=0\r\nDefShowStaffHandle=Support\r\n");
    property("Group/bare", "IsShowStaffHandle=1\r\n");
    const struct {
        std::string_view id;
        int kind;
        std::string_view group;
        std::string_view name;
    } cases[] = {
        {"alice", 0, "", "Ally"},
        {"ALICE", 1, "", "Ally"},
        {"bob", 0, "", ""},            // nickname hidden
        {"carol", 0, "", ""},          // no property file
        {"bot#", 0, "", "Robo"},
        {"sales", 2, "", "Sales Dept"},
        {"sales/", 2, "", "Sales Dept"},
        {"fans@", 3, "", "Fan Club"},
        {"", 0, "", ""},
        {"alice", 0, "help/", "Ally"},
        {"alice", 0, "help", "Ally"},
        {"bob", 0, "help/", "Staff"},  // hidden nickname: the group's default
        {"carol", 0, "help/", "Staff"},
        {"alice", 0, "quiet/", "Support"},
        {"bob", 0, "bare/", ""},
        {"alice", 0, "none/", ""},
    };
    // With a group, a hidden or missing handle becomes the group's DefShowStaffHandle; with
    // IsShowStaffHandle=0 every user shows that default, as alice does in quiet/. A group with no
    // default or no property file gives "".
    for (const auto& c : cases)
        EXPECT_EQ(profiles().displayName(c.id, c.kind, c.group), c.name) << c.id << " " << c.kind << " " << c.group;
}

// ---- visibility and admission ----

TEST_F(ProfileStoreFiles, VisibleGroupsAndParties) {
    // ../evil is listed but never returned, and Shy is listed in capitals while its folder is
    // lowercase.
    write("Group/Groupinfo.ini",
          std::string(kListHeader) + "open\r\nclosed\r\nmembers\r\nShy\r\n../evil\r\n");
    property("Group/closed", "Open=0\r\n");
    property("Group/members", "OpenAllUser=0\r\n");
    write("Group/members/Member.ini", std::string(kListHeader) + "Alice\r\n");
    property("Group/shy", "Open=0\r\nOpenAllUser=0\r\n");
    write("Group/shy/Member.ini", "alice\r\n");
    write("Party/PartyInfo.ini", "fans\r\nvip\r\n");
    property("Party/vip", "OpenAllUser=0\r\n");
    write("Party/vip/Member.ini", "bob\r\n");

    const auto alice = session("alice");
    const auto bob = session("bob");
    // Members see groups with OpenAllUser=0, matched regardless of case, but Open=0 hides a group
    // even from its members, as shy is hidden from alice.
    EXPECT_EQ(nalo::kernel::visibleGroups(alice.get()), (Names{"open", "members"}));
    EXPECT_EQ(nalo::kernel::visibleGroups(bob.get()), (Names{"open"}));
    EXPECT_EQ(nalo::kernel::visibleGroups(session("alice", true).get()), (Names{"open"}));  // a guest is no member
    // Without a session, every listed group except the unsafe id is returned in the list's own
    // spelling.
    EXPECT_EQ(nalo::kernel::visibleGroups(nullptr), (Names{"open", "closed", "members", "Shy"}));
    // A party with OpenAllUser=0 is shown only to its members; this PartyInfo.ini has no header.
    EXPECT_EQ(nalo::kernel::visibleParties(alice.get()), (Names{"fans"}));
    EXPECT_EQ(nalo::kernel::visibleParties(bob.get()), (Names{"fans", "vip"}));
    EXPECT_EQ(nalo::kernel::visibleParties(nullptr), (Names{"fans", "vip"}));
}

TEST_F(ProfileStoreFiles, AdmissionByMemberList) {
    property("Party/vip", "UserValidation=1\r\n");
    write("Party/vip/Member.ini", std::string(kListHeader) + "Alice\r\n");
    property("Group/help", "UserValidation=0\r\n");
    // The member list is checked where UserValidation is 1, ignoring case; an anonymous session is
    // refused even when listed. Validation 0 or a missing property file admits anyone.
    EXPECT_TRUE(nalo::kernel::admitsCaller("vip@", *session("alice")));
    EXPECT_TRUE(nalo::kernel::admitsCaller("VIP@", *session("ALICE")));
    EXPECT_FALSE(nalo::kernel::admitsCaller("vip@", *session("bob")));
    EXPECT_FALSE(nalo::kernel::admitsCaller("vip@", *session("alice", true)));  // anonymous
    EXPECT_TRUE(nalo::kernel::admitsCaller("help/", *session("guest", true)));
    EXPECT_TRUE(nalo::kernel::admitsCaller("nowhere/", *session("bob")));
}
