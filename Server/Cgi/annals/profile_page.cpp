/*
 * Renders a participant's profile page from the properties of the requested id's kind. Profile
 * wraps the properties and cuts each text it reads to 127 bytes on a character boundary. It also
 * turns stored codes into words: publication flags, the birthday, sex and area. Each value is
 * escaped with shown before it fills prof.html. The URL alone may be 2047 bytes and is decoded
 * after cutting.
 */
#include "Cgi/annals/annals_text.h"
#include "Cgi/annals/annals_viewer.h"
#include "Platform/shift_jis.h"
#include "Store/stored_text.h"

#include <string>

namespace nalo::cgi::annals {
namespace {

using platform::sjis::literal;

constexpr std::size_t kTextBytes = 127;
constexpr std::size_t kUrlBytes = 2047;

// At most `limit` bytes, never half a double-byte character.
std::string cut(std::string text, std::size_t limit) {
    if (text.size() <= limit) return text;
    // Walks whole characters from the start, because a byte alone cannot tell a trail byte from a
    // single-byte character; e.g. limit 3 with a lead byte at index 2 stops at 2.
    std::size_t end = 0;
    while (end < limit) {
        const std::size_t width = platform::sjis::isLeadByte(static_cast<std::uint8_t>(text[end])) ? 2 : 1;
        if (end + width > limit) break;
        end += width;
    }
    text.resize(end);
    return text;
}

// What the profile page needs of a user's properties.
struct Profile {
    const store::Properties& properties;

    std::string text(std::string_view key, std::string_view fallback = {}) const {
        return cut(properties.text(key, fallback), kTextBytes);
    }
    std::string publication(std::string_view key) const {
        // A missing key counts as 1, so an absent flag shows as public.
        return literal(properties.number(key, 1) == 1 ? "公開" : "非公開");
    }
    std::string birthday() const {
        const std::string year = text("UserBirthYear");
        // Without a year the whole birthday is empty, even when month and day are stored.
        if (year.empty()) return {};
        return year + literal("年") + text("UserBirthMonth") + literal("月") + text("UserBirthDay") + literal("日");
    }
    std::string sex() const {
        // Codes 0 and 1 give a word; the default 2 and any other code give an empty text.
        switch (properties.number("UserSex", 2)) {
        case 0: return literal("男性");
        case 1: return literal("女性");
        default: return {};
        }
    }
    std::string area() const {
        // The first three bytes are dropped as a prefix, e.g. "12-abc" shows "abc". The default
        // "00-" and anything of three bytes or fewer show nothing.
        const std::string area = text("UserArea", "00-");
        return area.size() > 3 ? area.substr(3) : std::string();
    }
};

} // namespace

// A participant's profile, read from the property file of the id's kind. A missing file
// shows empty texts and every item as public.
void showProfile(const Viewer& viewer) {
    const std::string id = viewer.request.text("id");
    if (id.empty() || !store::isPathSafe(id)) return viewer.response.header();
    const store::Properties properties = viewer.store.properties(id, store::kindOf(id));
    std::optional<Page> page = loadTemplate(viewer, "prof.html");
    if (!page) return;
    const Profile profile{properties};
    // The password comes from the request, not the store, and fills both password placeholders
    // escaped.
    const std::string password = shown(viewer.request.text("Password1"));
    page->markup("$UserID", shown(id))
        .markup("$Password1", password)
        .markup("$Password2", password)
        .markup("$UserPasswordHint", shown(profile.text("UserPasswordHint")))
        .markup("$UserHandleNameOpen", profile.publication("UserHandleNameOpen"))
        .markup("$UserHandleName", shown(profile.text("UserHandleName")))
        .markup("$UserNameOpen", profile.publication("UserNameOpen"))
        .markup("$UserLastName", shown(profile.text("UserLastName")))
        .markup("$UserFirstName", shown(profile.text("UserFirstName")))
        .markup("$UserZipOpen", profile.publication("UserZipOpen"))
        .markup("$UserZip1", shown(profile.text("UserZip1")))
        .markup("$UserZip2", shown(profile.text("UserZip2")))
        .markup("$UserAreaOpen", profile.publication("UserAreaOpen"))
        .markup("$UserArea", shown(profile.area()))
        .markup("$UserAddressOpen", profile.publication("UserAddressOpen"))
        .markup("$UserAddress", shown(profile.text("UserAddress")))
        .markup("$UserEmailOpen", profile.publication("UserEmailOpen"))
        .markup("$UserEmail", shown(profile.text("UserEmail")))
        .markup("$UserProfileOpen", profile.publication("UserProfileOpen"))
        .markup("$UserProfile", shown(profile.text("UserProfile")))
        .markup("$UserTelOpen", profile.publication("UserTelOpen"))
        .markup("$UserTel", shown(profile.text("UserTel")))
        .markup("$UserFaxOpen", profile.publication("UserFaxOpen"))
        .markup("$UserFax", shown(profile.text("UserFax")))
        .markup("$UserBirthOpen", profile.publication("UserBirthOpen"))
        .markup("$UserBirthday", shown(profile.birthday()))
        .markup("$UserSexOpen", profile.publication("UserSexOpen"))
        .markup("$UserSex", shown(profile.sex()))
        .markup("$UserUrl", shown(store::decodeStoredText(cut(properties.text("UserUrl"), kUrlBytes))));
    viewer.response.page(page->html());
}

} // namespace nalo::cgi::annals
