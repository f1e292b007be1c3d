#include "Store/profile_ids.h"

#include "Platform/shift_jis.h"

#include <cstdint>

namespace nalo::store {
namespace {

// Whether a double-byte character starts at `i`: a lead byte followed by a valid
// second byte. '/', '#' and control bytes are never second bytes; '@' and 0x5C are.
bool pairStartsAt(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && platform::sjis::isLeadByte(static_cast<std::uint8_t>(text[i])) &&
           platform::sjis::isTrailByte(static_cast<std::uint8_t>(text[i + 1]));
}

// Whether the id's last byte is a character of its own, not the second byte of a
// double-byte character.
bool endsInSingleByte(std::string_view id) {
    std::size_t i = 0;
    while (i + 1 < id.size()) i += pairStartsAt(id, i) ? 2 : 1;
    return i == id.size() - 1;
}

// Whether `name` can stand as one folder or file name below the profile folder.
bool isSafeName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (static_cast<std::uint8_t>(c) < 0x20 || c == '/' || c == '\\') return false;
        // The second byte of a double-byte character may be 0x5C; it is no separator.
        if (pairStartsAt(name, i)) ++i;
    }
    return true;
}

} // namespace

IdKind kindOf(std::string_view id) {
    if (id.size() < 2 || !endsInSingleByte(id)) return kUser;
    switch (id.back()) {
    case '/': return kGroup;
    case '@': return kParty;
    case '#': return kAgent;
    default: return kUser;
    }
}

std::string_view bareId(std::string_view id) {
    return kindOf(id) == kUser ? id : id.substr(0, id.size() - 1);
}

bool isPathSafe(std::string_view id) {
    if (id.size() > kMaxIdBytes) return false;
    // An agent's own folder is named by the whole id, its member list by the bare id;
    // the '#' never makes a name unsafe, so checking the bare id covers both.
    return isSafeName(bareId(id));
}

} // namespace nalo::store
