/*
 * Checks profileItems, which turns the UserInfo section of an id's Property.ini into eleven
 * profile items, each with a name, a label, a public flag and a value. Each test writes a
 * Shift_JIS property file into the temporary work space through itemsWith and reads the items
 * back. Expected UTF-8 strings are converted with fromUtf8 before comparing. The cases cover
 * defaults, values built from several keys, hidden items and how the kind number picks the folder.
 */
#include "Kernel/directory/profile_items.h"

#include "Platform/shift_jis.h"
#include "profile_work_space.h"

#include <gtest/gtest.h>

using namespace nalo::kernel;
using nalo::kernel::testing::ProfileWorkSpace;
using nalo::platform::sjis::fromUtf8;

namespace {

class ProfileItemsTest : public ProfileWorkSpace {
protected:
    // The items of alice after writing `properties` (UTF-8 "Key=Value" lines).
    std::vector<ProfileItem> itemsWith(std::string_view properties, int kind = 0) {
        // The lines follow the section header with CRLF ends; an empty argument leaves only the
        // section, which is how the first test gets every default.
        write("User/alice/Property.ini", "[UserInfo]\r\n" + fromUtf8(properties));
        return profileItems("alice", kind);
    }
    // Indexes the result directly, so callers pass an Item below kProfileItemCount.
    std::string value(std::string_view properties, std::size_t item) { return itemsWith(properties)[item].value; }
};

// Positions in the vector profileItems returns, in the same order as the names table below.
enum Item : std::size_t { kHandle, kName, kSex, kBirth, kZip, kArea, kAddress, kEmail, kTel, kFax, kProfile };

TEST_F(ProfileItemsTest, ElevenItemsInTableOrderWithDefaults) {
    const std::vector<ProfileItem> items = itemsWith("");
    ASSERT_EQ(items.size(), kProfileItemCount);
    const char* names[] = {"handle", "name", "sex", "birth", "zip", "area", "addr", "email", "tel", "fax", "prof"};
    const char* labels[] = {"ハンドル名", "氏名", "性別", "誕生日", "郵便番号", "地域", "住所", "メールアドレス",
                            "電話番号", "FAX番号", "プロフィール"};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].name, names[i]);
        EXPECT_EQ(items[i].label, fromUtf8(labels[i]));
        EXPECT_EQ(items[i].publicFlag, 1) << names[i];
        // Only the handle has a non-empty default: a missing UserHandleName reads as "1", while an
        // empty one reads as "".
        EXPECT_EQ(items[i].value, i == kHandle ? "1" : "") << names[i];
    }
}

TEST_F(ProfileItemsTest, ComposedValues) {
    const struct {
        const char* properties;
        Item item;
        const char* expected;  // UTF-8
    } cases[] = {
        {"UserLastName=山田\r\nUserFirstName=太郎\r\n", kName, "山田 太郎"},
        {"UserFirstName=太郎\r\n", kName, "太郎"},
        {"UserLastName=山田\r\n", kName, "山田 "},
        {"UserSex=0\r\n", kSex, "男性"},
        {"UserSex=1\r\n", kSex, "女性"},
        {"UserSex=3\r\n", kSex, ""},
        {"UserSex=x\r\n", kSex, "男性"},  // no digits read as 0
        {"UserBirthYear=1970\r\nUserBirthMonth=1\r\nUserBirthDay=31\r\n", kBirth, "1970/1/31"},
        {"UserBirthYear=1970\r\n", kBirth, "1970//"},
        {"UserBirthMonth=1\r\nUserBirthDay=31\r\n", kBirth, ""},
        {"UserZip1=123\r\nUserZip2=4567\r\n", kZip, "123-4567"},
        {"UserZip2=4567\r\n", kZip, ""},
        {"UserArea=13,東京都\r\n", kArea, "東京都"},
        {"UserArea=13,\r\n", kArea, ""},
        {"UserArea=1\r\n", kArea, ""},
        {"UserHandleName=\r\n", kHandle, ""},
        {"UserProfile=a\\nb\\\\c\r\n", kProfile, "a\\nb\\\\c"},
    };
    // Property lines are streamed on failure to name the case; for example, "UserBirthYear=1970"
    // alone gives "1970//", but month and day without a year give nothing.
    for (const auto& c : cases) EXPECT_EQ(value(c.properties, c.item), fromUtf8(c.expected)) << c.properties;
}

TEST_F(ProfileItemsTest, PrivateItemsShowTheirFlagAndNoValue) {
    const std::vector<ProfileItem> items = itemsWith(
        "UserHandleName=Al\r\nUserHandleNameOpen=0\r\nUserEmail=a@example.com\r\nUserEmailOpen=0\r\n"
        "UserTel=03\r\nUserTelOpen=2\r\n");
    // A flag of 0 replaces the value with the Shift_JIS word for private.
    EXPECT_EQ(items[kHandle].publicFlag, 0);
    EXPECT_EQ(items[kHandle].value, fromUtf8("非公開"));
    EXPECT_EQ(items[kEmail].publicFlag, 0);
    EXPECT_EQ(items[kEmail].value, fromUtf8("非公開"));
    // Any other flag value is public and shown as it is.
    EXPECT_EQ(items[kTel].publicFlag, 2);
    EXPECT_EQ(items[kTel].value, "03");
}

TEST_F(ProfileItemsTest, KindChoosesTheFolderOfAnIdWithoutSuffix) {
    write("Group/alice/Property.ini", "[UserInfo]\r\nUserHandleName=Group alice\r\n");
    // Kind 1 reads the User folder and kind 2 the Group folder written above; kind 9 gives the
    // defaults, so the handle is "1".
    EXPECT_EQ(itemsWith("UserHandleName=Alice\r\n", 1)[kHandle].value, "Alice");
    EXPECT_EQ(profileItems("alice", 2)[kHandle].value, "Group alice");
    EXPECT_EQ(profileItems("alice", 9)[kHandle].value, "1");
}

} // namespace
