#pragma once
#include "Kernel/core/code_set.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace nalo::kernel {

// Turns the bytes a client sends in its code set into Shift_JIS, one byte at a time,
// keeping the escape and shift state between receive events.
// Backspace is not the decoder's business: the caller handles byte 8 before feeding.
class InputDecoder {
public:
    explicit InputDecoder(CodeSet codeSet = static_cast<CodeSet>(kDefaultCodeSet)) { reset(codeSet); }

    void reset(CodeSet codeSet);
    // Appends the Shift_JIS bytes that `byte` completes (possibly none) to `out`.
    void feed(std::uint8_t byte, std::string& out);
    // The number of leading bytes that `feed` would append unchanged without changing
    // state (plain ASCII outside any shift); stops before a backspace.
    std::size_t passThroughRun(std::string_view bytes) const;

    CodeSet codeSet() const { return codeSet_; }
    bool kanjiMode() const { return kanjiMode_; }
    bool halfWidthKanaMode() const { return kanaMode_; }

private:
    void feedJis(std::uint8_t byte, std::string& out);
    void feedEscape(std::uint8_t byte, std::string& out);
    void feedShiftJis(std::uint8_t byte, std::string& out);
    void feedEucJp(std::uint8_t byte, std::string& out);
    void feedUtf8(std::uint8_t byte, std::string& out);

    CodeSet codeSet_{};
    int escapeState_ = 0;
    bool kanjiMode_ = false;
    bool kanaMode_ = false;
    std::uint8_t pending_ = 0;          // lead byte (or JIS first half) waiting for its partner
    std::uint8_t escapeBytes_[5] = {};
    int escapeLength_ = 0;
    char32_t utf8Scalar_ = 0;           // code set 5: the character being assembled
    int utf8Remaining_ = 0;
    int utf8Length_ = 0;
};

// Converts Shift_JIS text to the client's code set. JIS code sets start in the kanji and
// half-width kana modes the decoder is in and always leave kanji mode before the
// text's last line end (`decoder`'s state is not changed).
void encodeOutput(std::string_view shiftJis, const InputDecoder& decoder, std::string& out);

} // namespace nalo::kernel
