#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

// Small text helpers shared by the whole kernel. All text is Shift_JIS bytes.
namespace nalo::kernel {

// Equal ignoring ASCII case (ids, command names, keys); Shift_JIS second bytes are not folded.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
bool startsWithIgnoreCase(std::string_view text, std::string_view prefix);

constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }
// Removes spaces and tabs at both ends.
std::string_view trimBlanks(std::string_view text);
std::string_view trimLeadingBlanks(std::string_view text);

// printf-style formatting into a std::string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string formatArgs(const char* pattern, va_list args);
// How much of `text` to hand out when at most `limit` bytes fit: all of it when it fits,
// else up to the last line end that fits, else as much as fits without splitting a
// double-byte character.
std::size_t takeableOutput(std::string_view text, std::size_t limit);
// Appends the decimal digits of `value` (with its sign).
void appendNumber(std::string& out, long long value);

} // namespace nalo::kernel
