/*
 * Text helpers over Shift_JIS bytes. Case-insensitive comparison is left to the platform's
 * Shift_JIS routines, and trimming returns views into the caller's text. The file also has
 * printf-style formatting into std::string and a rule for cutting output at a line end or a
 * character boundary.
 */
#include "Kernel/core/text.h"

#include <charconv>

#include "Platform/shift_jis.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace nalo::kernel {

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return platform::sjis::equalsIgnoreCase(a, b); }

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    // The size check comes first, so substr is never asked for more than the text holds.
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trimLeadingBlanks(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    return text.substr(start);
}

// Both trims return views, so the input must outlive them; " \tab \t" gives "ab".
std::string_view trimBlanks(std::string_view text) {
    text = trimLeadingBlanks(text);
    std::size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    std::string text = formatArgs(pattern, args);
    va_end(args);
    return text;
}

std::string formatArgs(const char* pattern, va_list args) {
    // Most texts fit the stack buffer and are formatted once.
    char buffer[256];
    va_list copy;
    // vsnprintf consumes the list it is given, so the first pass uses a copy and leaves `args` for
    // a second pass. A length of zero or less gives empty text.
    va_copy(copy, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, pattern, copy);
    va_end(copy);
    if (length <= 0) return {};
    if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(length));
    // A 300-byte result makes the first call return 300; the string gets 300 bytes, and vsnprintf
    // is told 301 to fit the NUL that std::string keeps past its end.
    std::string text(static_cast<std::size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, pattern, args);
    return text;
}

void appendNumber(std::string& out, long long value) {
    // A 64-bit long long needs at most 20 characters, its sign included, so to_chars fits and
    // `error` goes unchecked.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

std::size_t takeableOutput(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    // Cutting after a line end is preferred: "ab\ncdef" with limit 5 finds the newline at 2 and
    // takes 3 bytes.
    if (const std::size_t lineEnd = text.substr(0, limit).rfind('\n'); lineEnd != std::string_view::npos)
        return lineEnd + 1;
    std::size_t length = 0;
    // With limit 4 over one single byte and then two double-byte pairs, the length goes 0, 1, 3.
    // The next pair would reach 5, so 3 is returned.
    while (length < limit) {
        const std::size_t width = platform::sjis::isLeadByte(static_cast<std::uint8_t>(text[length])) ? 2 : 1;
        if (length + width > limit) break;
        length += width;
    }
    return length;
}

} // namespace nalo::kernel
