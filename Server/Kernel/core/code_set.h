#pragma once

namespace nalo::kernel {

// The character coding of a client connection (setting `Codeset`).
enum class CodeSet : int {
    JisOldTerminal = 0,   // JIS with ESC K / ESC H
    Jis1978 = 1,          // ESC $ @ / ESC ( H
    Jis1983 = 2,          // ISO-2022-JP: ESC $ B / ESC ( J (the default)
    EucJp = 3,
    ShiftJis = 4,         // bytes passed unchanged
    Utf8 = 5,             // converted to and from Shift_JIS at the socket
};

inline constexpr int kDefaultCodeSet = 2;

// A setting value outside 0..5 falls back to the default.
inline CodeSet codeSetFromSetting(int value) {
    return value >= 0 && value <= 5 ? static_cast<CodeSet>(value) : static_cast<CodeSet>(kDefaultCodeSet);
}

} // namespace nalo::kernel
