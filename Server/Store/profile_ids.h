#pragma once
#include <string>
#include <string_view>

// Ids and their kinds. An id's last character gives its kind when the id is at least
// two characters long: '/' group, '@' party, '#' agent; anything else is a user.
namespace nalo::store {

enum IdKind : int {
    kUser = 0,
    kUserAlias = 1,  // accepted as a synonym of kUser
    kGroup = 2,
    kParty = 3,
    kAgent = 4,
};

IdKind kindOf(std::string_view id);

// The id without its kind suffix (groups, parties, agents); a user id as it is.
std::string_view bareId(std::string_view id);

// Whether an id may name files. Ids come from clients: one that holds '/' or '\'
// anywhere but as its kind suffix, or whose folder name would be "." or "..", or that
// holds a byte below 32, or is empty, never reaches the file system and is treated as
// unknown. Shift_JIS second bytes (0x5C among them) are part of their character, not
// separators. Dots inside a name ("a..b", a valid user id) are harmless.
// Ids longer than kMaxIdBytes are unknown as well.
inline constexpr std::size_t kMaxIdBytes = 64;
bool isPathSafe(std::string_view id);

} // namespace nalo::store
