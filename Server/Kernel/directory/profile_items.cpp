/*
 * Builds the eleven public profile items of an id from one read of its property file. Each entry
 * of kItems names the item, its label and the key of its public flag. It also gives either a
 * function that composes the value from several keys or one stored key taken as it is. Items
 * follow the order of kItems. An item whose flag is 0 gets the non-public text instead of its
 * value.
 */
#include "Kernel/directory/profile_items.h"

#include "Kernel/core/work_space.h"
#include "Store/profile_store.h"
#include "Platform/shift_jis.h"

namespace nalo::kernel {
namespace {

using platform::sjis::literal;

// The stored area begins with a two-digit area code and a separator byte.
constexpr std::size_t kAreaNameOffset = 3;

using PropertyReader = store::Properties;

// `first`, followed by `separator` and `second` only when `first` is not empty.
std::string joinedAfterFirst(std::string first, std::string_view separator, std::string_view second) {
    // Example: "123", "-" and "4567" give "123-4567". An empty first part gives an empty result
    // even when the second part is set.
    if (!first.empty()) {
        first += separator;
        first += second;
    }
    return first;
}

std::string handleValue(const PropertyReader& read) { return read.text("UserHandleName", "1"); }

std::string nameValue(const PropertyReader& read) {
    std::string last = read.text("UserLastName");
    const std::string first = read.text("UserFirstName");
    // Without a last name, only the first name is shown, with no leading space.
    if (last.empty()) return first;
    return last + " " + first;
}

std::string sexValue(const PropertyReader& read) {
    // A missing UserSex counts as 2, which, like any value other than 0 or 1, shows nothing.
    switch (read.number("UserSex", 2)) {
    case 0: return literal("男性");
    case 1: return literal("女性");
    default: return {};
    }
}

std::string birthValue(const PropertyReader& read) {
    std::string year = read.text("UserBirthYear");
    // Without a year the whole birthday is empty; month and day are never shown on their own.
    if (year.empty()) return year;
    return year + "/" + read.text("UserBirthMonth") + "/" + read.text("UserBirthDay");
}

std::string zipValue(const PropertyReader& read) {
    return joinedAfterFirst(read.text("UserZip1"), "-", read.text("UserZip2"));
}

std::string areaValue(const PropertyReader& read) {
    const std::string area = read.text("UserArea");
    // An area of three bytes or fewer, that is only the code and the separator, shows as empty.
    return area.size() > kAreaNameOffset ? area.substr(kAreaNameOffset) : std::string();
}

struct ItemRule {
    std::string_view name;
    const char* labelUtf8;
    std::string_view flagKey;
    std::string (*value)(const PropertyReader&);
    std::string_view storedKey;  // when `value` is nullptr: the stored text as it is
};

// The order of these rows is the order of the #pf lines, and the row count must equal
// kProfileItemCount.
constexpr ItemRule kItems[kProfileItemCount] = {
    {"handle", "ハンドル名", "UserHandleNameOpen", handleValue, {}},
    {"name", "氏名", "UserNameOpen", nameValue, {}},
    {"sex", "性別", "UserSexOpen", sexValue, {}},
    {"birth", "誕生日", "UserBirthOpen", birthValue, {}},
    {"zip", "郵便番号", "UserZipOpen", zipValue, {}},
    {"area", "地域", "UserAreaOpen", areaValue, {}},
    {"addr", "住所", "UserAddressOpen", nullptr, "UserAddress"},
    {"email", "メールアドレス", "UserEmailOpen", nullptr, "UserEmail"},
    {"tel", "電話番号", "UserTelOpen", nullptr, "UserTel"},
    {"fax", "FAX番号", "UserFaxOpen", nullptr, "UserFax"},
    {"prof", "プロフィール", "UserProfileOpen", nullptr, "UserProfile"},
};

} // namespace

std::vector<ProfileItem> profileItems(std::string_view id, int kind) {
    const PropertyReader read = profiles().properties(id, kind);
    std::vector<ProfileItem> items;
    items.reserve(kProfileItemCount);
    for (const ItemRule& rule : kItems) {
        ProfileItem& item = items.emplace_back();
        item.name = rule.name;
        // literal gives the Shift_JIS form of the UTF-8 label, which is the encoding ProfileItem
        // holds.
        item.label = literal(rule.labelUtf8);
        // A missing flag counts as public, and so does any value other than 0.
        item.publicFlag = read.number(rule.flagKey, 1);
        // The value function of a hidden item is never called.
        if (item.publicFlag == 0)
            item.value = literal("非公開");
        else
            item.value = rule.value ? rule.value(read) : read.text(rule.storedKey);
    }
    return items;
}

} // namespace nalo::kernel
