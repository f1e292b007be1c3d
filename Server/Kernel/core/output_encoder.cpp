/*
 * Converts Shift_JIS text bound for a client into the client's code set, taken from its
 * InputDecoder. Shift_JIS passes through unchanged and UTF-8 goes through the platform converter.
 * EUC-JP and the JIS sets are built on one character walker that separates two-byte characters
 * from single bytes. The JIS encoder starts from the decoder's current kanji and kana modes.
 */
#include "Kernel/core/input_decoder.h"

#include "Kernel/core/jis_conversion.h"
#include "Platform/shift_jis.h"

namespace nalo::kernel {
namespace {

namespace sjis = platform::sjis;

constexpr char kShiftOut = 0x0E;
constexpr char kShiftIn = 0x0F;
constexpr char kSingleShift2 = static_cast<char>(0x8E);

struct JisSequences {
    std::string_view kanjiIn;
    std::string_view kanjiOut;
};

// Every code set not listed, including plain JIS, uses the last pair.
JisSequences jisSequences(CodeSet codeSet) {
    switch (codeSet) {
    case CodeSet::JisOldTerminal:
        return {"\x1BK", "\x1BH"};
    case CodeSet::Jis1978:
        return {"\x1B$@", "\x1B(H"};
    default:
        return {"\x1B$B", "\x1B(J"};
    }
}

// Walks Shift_JIS text character by character: a lead byte with its second byte, or a
// single byte. A lead byte without a valid second byte is skipped.
template <typename OnPair, typename OnSingle>
void forEachCharacter(std::string_view text, OnPair onPair, OnSingle onSingle) {
    // When a lead byte lacks a valid trail, only the lead is dropped, and the next byte is
    // examined again on its own. A lead byte at the very end is dropped too.
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const auto byte = static_cast<std::uint8_t>(text[pos]);
        if (!sjis::isLeadByte(byte)) {
            onSingle(byte);
            continue;
        }
        if (pos + 1 < text.size() && sjis::isTrailByte(static_cast<std::uint8_t>(text[pos + 1])))
            onPair(byte, static_cast<std::uint8_t>(text[++pos]));
    }
}

// JIS code sets: kanji between the kanji-in and kanji-out sequences, half-width kana
// with the high bit cleared between SO and SI.
void encodeJis(std::string_view text, const InputDecoder& decoder, std::string& out) {
    // Starting from the decoder's modes avoids sending a shift sequence for a mode that is already
    // in force.
    const JisSequences sequences = jisSequences(decoder.codeSet());
    bool kanji = decoder.kanjiMode();
    bool kana = decoder.halfWidthKanaMode();
    auto leaveKanji = [&] {
        if (kanji)
            out.append(sequences.kanjiOut);
        kanji = false;
    };
    auto leaveKana = [&] {
        if (kana)
            out.push_back(kShiftIn);
        kana = false;
    };
    // Kana mode is left before any kanji. A pair with no JIS form closes kanji mode and becomes
    // '?'. Otherwise the kanji-in sequence is written only on entering the mode.
    auto onPair = [&](std::uint8_t lead, std::uint8_t trail) {
        leaveKana();
        const auto jis = shiftJisToJis(lead, trail);
        if (!jis) {
            leaveKanji();
            out.push_back('?');   // no JIS X 0208 form
            return;
        }
        if (!kanji)
            out.append(sequences.kanjiIn);
        kanji = true;
        out.push_back(static_cast<char>(jis->first));
        out.push_back(static_cast<char>(jis->second));
    };
    // High bytes other than half-width kana are dropped. ASCII closes both modes. A kana byte
    // opens kana mode once and is then sent with its high bit cleared.
    auto onSingle = [&](std::uint8_t byte) {
        if (byte >= 0x80 && !sjis::isHalfWidthKana(byte))
            return;   // not a character
        leaveKanji();
        if (byte < 0x80) {
            leaveKana();
            out.push_back(static_cast<char>(byte));
            return;
        }
        if (!kana)
            out.push_back(kShiftOut);
        kana = true;
        out.push_back(static_cast<char>(byte & 0x7F));
    };
    forEachCharacter(text, onPair, onSingle);
}

// Needs no mode state. Two-byte characters become their JIS bytes with the high bit set.
// Half-width kana keep their byte, prefixed by kSingleShift2. Other high bytes are dropped, and
// ASCII passes through.
void encodeEucJp(std::string_view text, std::string& out) {
    auto onPair = [&](std::uint8_t lead, std::uint8_t trail) {
        const auto jis = shiftJisToJis(lead, trail);
        if (!jis) {
            out.push_back('?');
            return;
        }
        out.push_back(static_cast<char>(jis->first | 0x80));
        out.push_back(static_cast<char>(jis->second | 0x80));
    };
    auto onSingle = [&](std::uint8_t byte) {
        if (sjis::isHalfWidthKana(byte))
            out.push_back(kSingleShift2);
        else if (byte >= 0x80)
            return;
        out.push_back(static_cast<char>(byte));
    };
    forEachCharacter(text, onPair, onSingle);
}

} // namespace

void encodeOutput(std::string_view shiftJis, const InputDecoder& decoder, std::string& out) {
    switch (decoder.codeSet()) {
    case CodeSet::ShiftJis:
        out.append(shiftJis);
        break;
    case CodeSet::Utf8:
        out.append(sjis::toUtf8(shiftJis));
        break;
    case CodeSet::EucJp:
        encodeEucJp(shiftJis, out);
        break;
    default:
        encodeJis(shiftJis, decoder, out);
        break;
    }
}

} // namespace nalo::kernel
