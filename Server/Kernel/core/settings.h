#pragma once
#include <string>
#include <string_view>

// Reading and writing settings and profile files. Every file name is relative to the
// profile folder and resolved ignoring case; values are read at the moment of use.
namespace nalo::kernel::settings {

inline constexpr const char* kServerFile = "SeverInfo.ini";
inline constexpr const char* kServerSection = "SeverInfo";

int readInt(std::string_view section, std::string_view key, int fallback, std::string_view file = kServerFile);
std::string readText(std::string_view section, std::string_view key, std::string_view fallback = {},
                     std::string_view file = kServerFile);
bool writeInt(std::string_view section, std::string_view key, int value, std::string_view file = kServerFile);
bool writeText(std::string_view section, std::string_view key, std::string_view value,
               std::string_view file = kServerFile);

// Shorthands for section [SeverInfo] of SeverInfo.ini.
inline int serverInt(std::string_view key, int fallback) { return readInt(kServerSection, key, fallback); }
inline std::string serverText(std::string_view key, std::string_view fallback = {}) {
    return readText(kServerSection, key, fallback);
}

// The full path of a file below the profile folder.
std::string profilePath(std::string_view file);

} // namespace nalo::kernel::settings
