#pragma once
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// INI files with the semantics of the Windows private-profile functions: sections and
// keys match ignoring ASCII case; blanks around names and values are trimmed; a value
// enclosed in a matching pair of double quotes is read without them; the first
// matching section and key win; a missing file, section or key gives the default.
// Writing replaces the value in place or appends the key to its section (appending the
// section, or creating the file, when missing) and keeps every other line byte for
// byte; lines end in CR LF. Values are bytes (Shift_JIS).
//
// Reads are served from a cache of parsed files that is validated against the file's
// stamp on every use, so an edit by another process is seen at once.
namespace nalo::platform::ini {

inline constexpr std::size_t kDefaultBufferSize = 10240;

// Optional sign and the leading decimal digits of the value; no digits reads as 0.
int readInt(const std::string& path, std::string_view section, std::string_view key, int fallback);

// At most bufferSize - 1 bytes of the value, like a caller's buffer of that size.
std::string readString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view fallback, std::size_t bufferSize = kDefaultBufferSize);

// False when the file could not be written (folder missing, locked beyond the retry limit).
bool writeString(const std::string& path, std::string_view section, std::string_view key,
                 std::string_view value);

// Several keys of one section in one rewrite of the file.
struct KeyValue {
    std::string_view key;
    std::string_view value;
};
bool writeStrings(const std::string& path, std::string_view section, std::initializer_list<KeyValue> values);

// The integer reader's rule on a text: optional sign, then leading decimal digits.
int parseLeadingInt(std::string_view text);

} // namespace nalo::platform::ini
