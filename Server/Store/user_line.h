#pragma once
#include <cstddef>
#include <string_view>

// The lines of User/UserInfo.ini: "id,password,type".
namespace nalo::store {

// Field `index` (0 the id, 1 the password, 2 the type); empty when the line has fewer.
constexpr std::string_view userLineField(std::string_view line, std::size_t index) {
    for (; index > 0; --index) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) return {};
        line.remove_prefix(comma + 1);
    }
    return line.substr(0, line.find(','));
}

constexpr std::string_view userLinePassword(std::string_view line) { return userLineField(line, 1); }

} // namespace nalo::store
