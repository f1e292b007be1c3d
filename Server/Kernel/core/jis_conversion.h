#pragma once
#include <cstdint>
#include <optional>
#include <utility>

// The arithmetic between JIS X 0208 byte pairs (each byte 0x21-0x7E) and Shift_JIS pairs.
namespace nalo::kernel {

using BytePair = std::pair<std::uint8_t, std::uint8_t>;

// JIS row/cell bytes to the Shift_JIS pair; nullopt when either byte is outside 0x21-0x7E.
std::optional<BytePair> jisToShiftJis(std::uint8_t j1, std::uint8_t j2);
// Shift_JIS pair to JIS bytes; nullopt when the pair is not a valid double-byte code
// in the JIS X 0208 range.
std::optional<BytePair> shiftJisToJis(std::uint8_t s1, std::uint8_t s2);

} // namespace nalo::kernel
