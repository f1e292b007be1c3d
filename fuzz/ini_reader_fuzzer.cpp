// The INI reader and writer on any file text: every section and key named in the text
// is read; a value written and read back is the value; a write changes no other key.
#include "Platform/ini.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace ini = nalo::platform::ini;

void check(bool condition) {
    if (!condition) std::abort();
}

// The names the text's lines suggest: "[x]" a section, "k=v" a key; a few fixed ones too.
struct Names {
    std::vector<std::string> sections = {"UserInfo", "SeverInfo", ""};
    std::vector<std::string> keys = {"UserName", "Codeset", ""};
};

Names namesIn(std::string_view text) {
    Names names;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        if (const auto open = line.find('['), close = line.find(']'); open != line.npos && close > open && close != line.npos)
            names.sections.emplace_back(line.substr(open + 1, close - open - 1));
        if (const auto equals = line.find('='); equals != line.npos) names.keys.emplace_back(line.substr(0, equals));
        begin = end + 1;
    }
    return names;
}

// A name or value without blanks at its ends, quotes, brackets, '=', ';' or line breaks.
std::string plainText(std::string_view from, std::string_view fallback) {
    std::string plain;
    for (const char c : from)
        if (std::isalnum(static_cast<unsigned char>(c))) plain += c;
    return plain.empty() ? std::string(fallback) : plain;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ini::Snapshot file = ini::fromText(text);
    const Names names = namesIn(text);

    std::vector<std::pair<std::string, int>> before;
    for (const std::string& section : names.sections)
        for (const std::string& key : names.keys) {
            const std::string value = file.readString(section, key, "\x01missing");
            check(value.size() < ini::kDefaultBufferSize);
            check(file.readString(section, key, {}, 4).size() <= 3);
            before.emplace_back(value, file.readInt(section, key, -7));
        }

    // The section and key to write, and the value: plain names taken from the text's end.
    const std::string_view tail = std::string_view(text).substr(text.size() - std::min<std::size_t>(text.size(), 12));
    const auto piece = [&](std::size_t from, std::size_t count) {
        return tail.substr(std::min(from, tail.size()), count);
    };
    const std::string section = size % 3 == 0 && names.sections.size() > 3 ? plainText(names.sections.back(), "S")
                                                                          : plainText(piece(0, 4), "UserInfo");
    const std::string key = size % 2 == 0 && names.keys.size() > 3 ? plainText(names.keys.back(), "K")
                                                                   : plainText(piece(4, 4), "Key");
    const std::string value = plainText(piece(8, 4), "1");

    const std::string written = ini::withValues(text, section, {{key, value}});
    const ini::Snapshot after = ini::fromText(written);
    check(after.readString(section, key, "\x01missing") == value);
    std::size_t i = 0;
    for (const std::string& otherSection : names.sections)
        for (const std::string& otherKey : names.keys) {
            const auto& [oldValue, oldNumber] = before[i++];
            const bool same = equalsIgnoringCase(otherSection, section) && equalsIgnoringCase(otherKey, key);
            if (same) continue;
            check(after.readString(otherSection, otherKey, "\x01missing") == oldValue);
            check(after.readInt(otherSection, otherKey, -7) == oldNumber);
        }
    return 0;
}
