/*
 * Checks the rules and file effects of registering and deleting users in a profile folder. Checks
 * on ids, passwords and request keys run as plain and parameterized tests. The fixtures plant
 * files in the User folder, call registerUser or deleteUser, then read back UserInfo.ini, each
 * user's list files, the Monitor/User count in SeverInfo.ini and every Event.log under the log
 * folder. DeletionTest registers four users through the same call before each case, so its cases
 * start from a UserInfo.ini that has no header line.
 */
#include "Kernel/directory/registration.h"

#include "Kernel/core/work_space.h"
#include "Platform/ini.h"
#include "Platform/shift_jis.h"
#include "profile_work_space.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace nalo::kernel;
using nalo::kernel::testing::ProfileWorkSpace;

namespace {

// The line that list files and a planted UserInfo.ini begin with; registration writes it as the
// whole content of each new list.
constexpr std::string_view kHeader = ";;;;;;;;;;;;;;;;;;;;\r\n";

struct IdCase {
    const char* id;
    bool valid;
};

class UserIdRule : public ::testing::TestWithParam<IdCase> {};

TEST_P(UserIdRule, AcceptsOnlyLowercaseIdsOfThreeToTwentySixCharacters) {
    EXPECT_EQ(isValidUserId(GetParam().id), GetParam().valid) << GetParam().id;
}

// The bounds are 3 and 26 characters: 2 and 27 fail. '.', '-', '_' and digits may appear inside
// but not first, a '.' may not end the id, and upper case, a space, '/' or a double-byte character
// anywhere refuses it.
INSTANTIATE_TEST_SUITE_P(
    Ids, UserIdRule,
    ::testing::Values(IdCase{"", false}, IdCase{"ab", false}, IdCase{"abc", true},
                      IdCase{"abcdefghijklmnopqrstuvwxyz", true}, IdCase{"abcdefghijklmnopqrstuvwxyza", false},
                      IdCase{"1abc", false}, IdCase{"Abc", false}, IdCase{"abC", false}, IdCase{"-abc", false},
                      IdCase{"abc.", false}, IdCase{"a.b", true}, IdCase{"a-b_c.d9", true}, IdCase{"ab c", false},
                      IdCase{"ab/", false}, IdCase{"ab\x82\xa0", false}));

// Any non-empty run of ASCII letters and digits passes and one character is enough; a dash, space
// or underscore anywhere refuses the whole password.
TEST(PasswordRule, AcceptsOnlyAsciiLettersAndDigits) {
    EXPECT_TRUE(isValidPassword("Secret42"));
    EXPECT_TRUE(isValidPassword("x"));
    EXPECT_FALSE(isValidPassword(""));
    EXPECT_FALSE(isValidPassword("pass-word"));
    EXPECT_FALSE(isValidPassword("pass word"));
    EXPECT_FALSE(isValidPassword("pass_word"));
}

// Each key is sixteen upper-case hex digits that depend on both the seed and the id. Even two
// empty inputs yield a full-length key.
TEST(RequestKey, FollowsSeedAndIdThenTheirLastBytes) {
    EXPECT_EQ(requestKey("abc", "abc"), "E4CAB2EEF0F2F4F6");
    EXPECT_EQ(requestKey("seed-longer-than", "ab"), "F6DF66EC3BC95AEA");
    // A missing last byte counts as 0.
    EXPECT_EQ(requestKey("", "ab"), "8307888A8C8E9092");
    EXPECT_EQ(requestKey("", ""), "222426282A2C2E30");
}

// A profile folder and, beside it, the log folder that receives the events.
class RegistrationTest : public ProfileWorkSpace {
protected:

    // Every Event.log below the log folder, read whole.
    std::string eventLogText() const {
        // Logs from every subfolder are joined, so the text is empty only when no Event.log holds
        // anything.
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folders().log))
            if (entry.path().filename() == "Event.log") text += nalo::platform::testing::readFileBytes(entry.path());
        return text;
    }

    // Uses a fixed seed and the key made from that seed and the id, so the key check passes and
    // only the id and password rules can refuse.
    RegisterResult registerWithKey(std::string_view id, std::string_view password, std::string_view again) {
        return registerUser(id, password, again, "seed", requestKey("seed", id));
    }
    // -1 is the default when Monitor/User is absent, which tells "never written" apart from a
    // count of 0.
    int userCountSetting() const {
        return nalo::platform::ini::readInt(full("SeverInfo.ini"), "Monitor", "User", -1);
    }

private:
    std::string savedLog_;
};

// Each row breaks an earlier rule than the row after it, and later rows satisfy what earlier rows
// broke. The results therefore show the order of checks: id and password rules, then the
// case-sensitive match of the two passwords, then the request key.
TEST_F(RegistrationTest, ChecksInOrderAndChangesNothingOnRefusal) {
    struct Case {
        const char* id;
        const char* password;
        const char* again;
        const char* key;
        RegisterResult result;
    };
    const std::string goodKey = requestKey("seed", "alice");
    const Case cases[] = {
        {"ab", "pw1", "other", "wrong", RegisterResult::BadIdOrPassword},
        {"alice", "pass-word", "pass-word", goodKey.c_str(), RegisterResult::BadIdOrPassword},
        {"alice", "Secret", "", goodKey.c_str(), RegisterResult::BadIdOrPassword},
        {"alice", "Secret", "secret", "wrong", RegisterResult::PasswordsDiffer},
        {"alice", "Secret", "Secret", "wrong", RegisterResult::BadRequestKey},
        {"alice", "Secret", "Secret", "e4fbe4f6a2c53239", RegisterResult::BadRequestKey},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registerUser(c.id, c.password, c.again, "seed", c.key), c.result) << c.id << " " << c.password;
    // A refusal leaves no trace: no user list, no user folder, no count setting and no event.
    EXPECT_FALSE(exists("User/UserInfo.ini"));
    EXPECT_FALSE(exists("User/alice"));
    EXPECT_EQ(userCountSetting(), -1);
    EXPECT_EQ(eventLogText(), "");
}

TEST_F(RegistrationTest, AddsTheLineAndTheFolderWithItsEmptyLists) {
    // A planted header and user line must survive, and the new line is appended after them with a
    // trailing 0 field.
    write("User/UserInfo.ini", std::string(kHeader) + "bob,pw,0\r\n");
    EXPECT_EQ(registerUser("alice", "Secret1", "Secret1", "abc", requestKey("abc", "alice")),
              RegisterResult::Registered);

    EXPECT_EQ(read("User/UserInfo.ini"), std::string(kHeader) + "bob,pw,0\r\nalice,Secret1,0\r\n");
    // The count is the number of user lines, 2 here; the header line is not counted.
    EXPECT_EQ(userCountSetting(), 2);
    // Four lists are created holding only the header, while Property.ini and registered.ini are
    // not created.
    for (const char* list : {"Member.ini", "184.ini", "Group.ini", "Party.ini"})
        EXPECT_EQ(read(std::string("User/alice/") + list), kHeader) << list;
    EXPECT_FALSE(exists("User/alice/Property.ini"));
    EXPECT_FALSE(exists("User/alice/registered.ini"));

    // The event carries its code between spaces and a Shift_JIS message naming the id, with IP:asp
    // and an empty HOST.
    const std::string events = eventLogText();
    EXPECT_NE(events.find(" 010010 "), std::string::npos) << events;
    EXPECT_NE(events.find(nalo::platform::sjis::fromUtf8("ユーザが追加されました。ID:alice IP:asp HOST:\r\n")),
              std::string::npos);
}

// With no UserInfo.ini present, the file is created holding the user line alone, with no header.
TEST_F(RegistrationTest, WorksInAFreshProfileFolder) {
    EXPECT_EQ(registerWithKey("alice", "pw", "pw"), RegisterResult::Registered);
    EXPECT_EQ(read("User/UserInfo.ini"), "alice,pw,0\r\n");
    EXPECT_EQ(userCountSetting(), 1);
}

TEST_F(RegistrationTest, RefusesAnIdThatIsRegisteredInAnyCase) {
    // An upper-case ALICE blocks alice, and the refused call leaves the file byte for byte as it
    // was.
    write("User/UserInfo.ini", std::string(kHeader) + "ALICE,old,0\r\n");
    EXPECT_EQ(registerWithKey("alice", "pw", "pw"), RegisterResult::AlreadyRegistered);
    EXPECT_EQ(read("User/UserInfo.ini"), std::string(kHeader) + "ALICE,old,0\r\n");

    // The second bob is refused, so the duplicate check also sees lines that registration itself
    // appended.
    EXPECT_EQ(registerWithKey("bob", "pw", "pw"), RegisterResult::Registered);
    EXPECT_EQ(registerWithKey("bob", "pw", "pw"), RegisterResult::AlreadyRegistered);
}

// Registering over a leftover folder keeps Property.ini but resets each list to the bare header.
TEST_F(RegistrationTest, KeepsAnExistingUserFolder) {
    write("User/alice/Property.ini", "[UserInfo]\r\nUserHandleName=Al\r\n");
    write("User/alice/Member.ini", std::string(kHeader) + "bob\r\n");
    EXPECT_EQ(registerWithKey("alice", "pw", "pw"), RegisterResult::Registered);
    EXPECT_EQ(read("User/alice/Property.ini"), "[UserInfo]\r\nUserHandleName=Al\r\n");
    EXPECT_EQ(read("User/alice/Member.ini"), kHeader);
}

class DeletionTest : public RegistrationTest {
protected:
    // All four users share the password Secret, and a failed registration aborts the setup.
    void SetUp() override {
        RegistrationTest::SetUp();
        for (const char* id : {"alice", "bob", "carol", "dave"})
            ASSERT_EQ(registerWithKey(id, "Secret", "Secret"), RegisterResult::Registered) << id;
    }
    // Writes the header followed by ids, each of which must already end in CRLF.
    void listIn(std::string_view owner, std::string_view file, std::string_view ids) {
        write("User/" + std::string(owner) + "/" + std::string(file), std::string(kHeader) + std::string(ids));
    }
};

// Failed deletions leave the folder and the count of 4 alone; an empty password counts as a wrong
// one.
TEST_F(DeletionTest, RefusesUnknownIdsAndWrongPasswords) {
    EXPECT_EQ(deleteUser("erin", "Secret"), DeleteResult::NotRegistered);
    EXPECT_EQ(deleteUser("alice", "Secret2"), DeleteResult::WrongPassword);
    EXPECT_EQ(deleteUser("alice", ""), DeleteResult::WrongPassword);
    EXPECT_TRUE(exists("User/alice/Member.ini"));
    EXPECT_EQ(userCountSetting(), 4);
}

// Deletion matches both id and password regardless of case, unlike the registration check that the
// two passwords agree. Afterwards the id is no longer registered.
TEST_F(DeletionTest, TakesThePasswordInAnyCase) {
    EXPECT_EQ(deleteUser("ALICE", "sECRET"), DeleteResult::Deleted);
    EXPECT_EQ(deleteUser("alice", "Secret"), DeleteResult::NotRegistered);
}

// Extra files in the folder do not stop its removal; the remaining lines keep their order and the
// count drops to 3.
TEST_F(DeletionTest, RemovesTheLineTheFolderAndCountsAgain) {
    write("User/alice/Property.ini", "[UserInfo]\r\nUserLogin=0\r\n");
    listIn("alice", "registered.ini", "");
    EXPECT_EQ(deleteUser("alice", "Secret"), DeleteResult::Deleted);

    EXPECT_EQ(read("User/UserInfo.ini"), "bob,Secret,0\r\ncarol,Secret,0\r\ndave,Secret,0\r\n");
    EXPECT_EQ(userCountSetting(), 3);
    EXPECT_FALSE(exists("User/alice"));
    const std::string events = eventLogText();
    EXPECT_NE(events.find(" 010011 "), std::string::npos) << events;
    EXPECT_NE(events.find(nalo::platform::sjis::fromUtf8("ユーザの登録が解除されました。ID:alice IP:asp HOST:\r\n")),
              std::string::npos);
}

TEST_F(DeletionTest, UnlinksEveryContactAndFollower) {
    // alice follows bob and carol; bob and dave follow alice (written in other cases).
    listIn("alice", "Member.ini", "bob\r\nCarol\r\n");
    // Lines naming alice are removed whatever their case, while other ids keep their place; a list
    // that named only alice is left with just the header.
    listIn("bob", "registered.ini", "dave\r\nAlice\r\n");
    listIn("carol", "registered.ini", "alice\r\n");
    listIn("alice", "registered.ini", "BOB\r\ndave\r\n");
    listIn("bob", "Member.ini", "carol\r\nalice\r\ndave\r\n");
    listIn("dave", "Member.ini", "ALICE\r\n");

    EXPECT_EQ(deleteUser("alice", "Secret"), DeleteResult::Deleted);

    EXPECT_EQ(read("User/bob/registered.ini"), std::string(kHeader) + "dave\r\n");
    EXPECT_EQ(read("User/carol/registered.ini"), kHeader);
    EXPECT_EQ(read("User/bob/Member.ini"), std::string(kHeader) + "carol\r\ndave\r\n");
    EXPECT_EQ(read("User/dave/Member.ini"), kHeader);
}

// UserInfo.ini is replaced by one headerless line, and erin has no folder.
TEST_F(DeletionTest, CopesWithAMissingFolder) {
    write("User/UserInfo.ini", "erin,pw,0\r\n");
    // The deletion still succeeds, leaving an existing but empty file and a count of 0.
    EXPECT_EQ(deleteUser("erin", "PW"), DeleteResult::Deleted);
    EXPECT_TRUE(exists("User/UserInfo.ini"));
    EXPECT_EQ(read("User/UserInfo.ini"), "");
    EXPECT_EQ(userCountSetting(), 0);
}

} // namespace
