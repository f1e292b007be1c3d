#pragma once
#include <string>
#include <string_view>
#include <vector>

// Multi-line texts kept on one line of a property file: a line break is stored as the
// two characters \n, a tab as \t and a backslash as \\; other control bytes are dropped.
// Shift_JIS double-byte characters are copied as pairs, never read as escapes.
namespace nalo::store {

std::string encodeStoredText(std::string_view text);

// \n becomes CR LF.
std::string decodeStoredText(std::string_view stored);
// \n ends an item; the list ends at the first empty item.
std::vector<std::string> decodeStoredList(std::string_view stored);
// \n becomes <br>.
std::string decodeStoredHtml(std::string_view stored);

} // namespace nalo::store
