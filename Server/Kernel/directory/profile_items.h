#pragma once
#include <string>
#include <string_view>
#include <vector>

// The public profile of a user as `pf` shows it: eleven items in a fixed order, each
// with its public flag; the value of an item that is not public is "非公開".
namespace nalo::kernel {

struct ProfileItem {
    std::string_view name;  // "handle", "name", ... as sent in #pf
    std::string label;      // Shift_JIS
    int publicFlag = 1;
    std::string value;      // Shift_JIS
};

inline constexpr std::size_t kProfileItemCount = 11;

// The items of the profile of `id`, every property read with the kind number `kind`.
std::vector<ProfileItem> profileItems(std::string_view id, int kind);

} // namespace nalo::kernel
