/*
 * Converts between JIS X 0208 pairs and Shift_JIS by arithmetic alone: each Shift_JIS lead byte
 * covers two JIS rows, and the trail byte tells the odd row from the even.
 */
#include "Kernel/core/jis_conversion.h"

#include "Platform/shift_jis.h"

namespace nalo::kernel {
namespace {

constexpr bool isJisByte(std::uint8_t byte) { return byte >= 0x21 && byte <= 0x7E; }

// Leads of the 94 JIS X 0208 rows: two rows per lead byte.
constexpr bool isJisRangeLead(std::uint8_t byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xEF);
}

} // namespace

std::optional<BytePair> jisToShiftJis(std::uint8_t j1, std::uint8_t j2) {
    if (!isJisByte(j1) || !isJisByte(j2))
        return std::nullopt;
    // JIS 0x30 0x21 gives s1 = (0x0F >> 1) + 0x81 = 0x88, and as an even row s2 = 0x21 + 0x7D =
    // 0x9E, then 0x9F.
    int s1 = ((j1 - 0x21) >> 1) + 0x81;
    // Leads past 0x9F skip the block 0xA0-0xDF and start at 0xE0.
    if (s1 > 0x9F)
        s1 += 0x40;
    int s2 = (j1 & 1) ? j2 + 0x1F : j2 + 0x7D;
    // Trail bytes skip 0x7F, so every value from 0x7F up moves one higher.
    if (s2 >= 0x7F)
        ++s2;
    return BytePair{static_cast<std::uint8_t>(s1), static_cast<std::uint8_t>(s2)};
}

std::optional<BytePair> shiftJisToJis(std::uint8_t s1, std::uint8_t s2) {
    if (!isJisRangeLead(s1) || !platform::sjis::isTrailByte(s2))
        return std::nullopt;
    int j1 = ((s1 <= 0x9F ? s1 - 0x81 : s1 - 0xC1) << 1) + 0x21;
    int j2 = 0;
    // Trails from 0x9F up mark the even row; odd-row trails from 0x80 up drop one to undo the gap
    // at 0x7F.
    if (s2 >= 0x9F) {
        ++j1;   // the even row of the pair
        j2 = s2 - 0x7E;
    } else {
        j2 = s2 < 0x7F ? s2 - 0x1F : s2 - 0x20;
    }
    return BytePair{static_cast<std::uint8_t>(j1), static_cast<std::uint8_t>(j2)};
}

} // namespace nalo::kernel
