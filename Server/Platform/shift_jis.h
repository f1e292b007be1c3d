#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Shift_JIS (code page 932) helpers. Every protocol and file text is Shift_JIS bytes;
// literals in the sources are UTF-8 and converted once.
namespace nalo::platform::sjis {

// First byte of a double-byte character: 0x81-0x9F or 0xE0-0xFC.
constexpr bool isLeadByte(std::uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
// Second byte of a double-byte character: 0x40-0xFC except 0x7F.
constexpr bool isTrailByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }
// Half-width katakana single byte: 0xA1-0xDF.
constexpr bool isHalfWidthKana(std::uint8_t byte) { return byte >= 0xA1 && byte <= 0xDF; }

// Equal ignoring ASCII case; the second byte of a double-byte character is compared as
// it is, never folded.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// A hash of the text with ASCII letters lower-cased and double-byte characters as they
// are: texts for which equalsIgnoreCase holds hash alike.
std::uint64_t foldedHash(std::string_view text);

// Code page 932 code of a Unicode scalar (one byte < 0x100 or a double-byte code
// lead << 8 | trail); 0 when the character has no form in the code page.
std::uint16_t fromUnicode(char32_t scalar);
// Unicode scalar of a code page 932 code; 0 when the code is not a character.
char32_t toUnicode(std::uint16_t code);

// Whole-text conversions. Characters without a form become '?'; invalid input bytes are dropped.
std::string fromUtf8(std::string_view utf8);
std::string toUtf8(std::string_view shiftJis);
// The same conversion for a text that must arrive whole: nullopt when the UTF-8 is not
// well formed or a character has no form in the code page.
std::optional<std::string> fromUtf8Strict(std::string_view utf8);

// A UTF-8 literal in Shift_JIS, converted once and kept for the life of the process.
// Use as sjis::literal("...") where the text is needed repeatedly.
const std::string& literal(const char* utf8);

} // namespace nalo::platform::sjis
