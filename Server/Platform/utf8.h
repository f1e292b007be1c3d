#pragma once
#include <cstdint>

// The rules of well-formed UTF-8, shared by whole-text and byte-at-a-time decoders.
namespace nalo::platform::utf8 {

// Length of the sequence a byte starts: 1 for ASCII, 2 to 4 for a lead byte, 0 for a
// byte that cannot start a sequence (continuation bytes, C0, C1, F5 to FF).
constexpr int sequenceLength(std::uint8_t byte) {
    if (byte < 0x80) return 1;
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    return 0;
}

constexpr bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// A decoded scalar is valid when it was written in its shortest form, is not a
// surrogate and lies within Unicode.
constexpr bool isValidScalar(char32_t scalar, int sequenceLength) {
    constexpr char32_t kShortestForm[] = {0, 0, 0x80, 0x800, 0x10000};
    return sequenceLength >= 1 && sequenceLength <= 4 && scalar >= kShortestForm[sequenceLength] &&
           scalar <= 0x10FFFF && !(scalar >= 0xD800 && scalar <= 0xDFFF);
}

} // namespace nalo::platform::utf8
