/*
 * Decodes a client's input into Shift_JIS one byte at a time. feed picks a path by code set:
 * Shift_JIS passes through, EUC-JP and UTF-8 assemble pairs or sequences, and every other code set
 * runs a JIS escape and shift state machine whose kanji pairs go through jisToShiftJis. The state
 * lives in the members, so a character split across receive events completes later. passThroughRun
 * lets the caller copy plain runs without feeding them byte by byte.
 */
#include "Kernel/core/input_decoder.h"

#include "Kernel/core/jis_conversion.h"
#include "Platform/shift_jis.h"
#include "Platform/utf8.h"

namespace nalo::kernel {
namespace {

namespace sjis = platform::sjis;

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kShiftOut = 0x0E;   // half-width kana on
constexpr std::uint8_t kShiftIn = 0x0F;    // half-width kana off
// EUC-JP single shift 2: the byte after it is a half-width kana, which Shift_JIS writes as that
// byte alone.
constexpr std::uint8_t kSingleShift2 = 0x8E;

// Where an escape sequence has got to.
enum EscapeState : int { kNoEscape = 0, kAfterEscape, kAfterDollar, kAfterParen };

void append(std::string& out, std::uint8_t byte) { out.push_back(static_cast<char>(byte)); }

void appendPair(std::string& out, BytePair pair) {
    append(out, pair.first);
    append(out, pair.second);
}

} // namespace

void InputDecoder::reset(CodeSet codeSet) {
    codeSet_ = codeSet;
    escapeState_ = kNoEscape;
    kanjiMode_ = false;
    kanaMode_ = false;
    pending_ = 0;
    escapeLength_ = 0;
    utf8Scalar_ = 0;
    utf8Remaining_ = 0;
    utf8Length_ = 0;
}

void InputDecoder::feed(std::uint8_t byte, std::string& out) {
    switch (codeSet_) {
    case CodeSet::ShiftJis:
        append(out, byte);
        break;
    case CodeSet::EucJp:
        feedEucJp(byte, out);
        break;
    case CodeSet::Utf8:
        feedUtf8(byte, out);
        break;
    // All other code sets take the JIS path, and an escape sequence in progress gets the byte
    // first.
    default:
        if (escapeState_ != kNoEscape)
            feedEscape(byte, out);
        else
            feedJis(byte, out);
        break;
    }
}

std::size_t InputDecoder::passThroughRun(std::string_view bytes) const {
    // Bytes may skip feed only in a plain state: no half pair or partial UTF-8 sequence waiting,
    // and for JIS no escape, kanji or kana mode, or the run would bypass the conversion.
    const bool plainState = codeSet_ == CodeSet::ShiftJis || codeSet_ == CodeSet::EucJp || codeSet_ == CodeSet::Utf8
                                ? pending_ == 0 && utf8Remaining_ == 0
                                : escapeState_ == kNoEscape && !kanjiMode_ && !kanaMode_ && pending_ == 0;
    if (!plainState) return 0;
    const bool anyByte = codeSet_ == CodeSet::ShiftJis;  // Shift_JIS passes every byte
    std::size_t length = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        // A backspace always ends a run, since the caller removes it from the ring itself; every
        // code set but Shift_JIS also stops at high bytes and the JIS control bytes.
        if (byte == '\b' || (!anyByte && (byte >= 0x80 || byte == kEscape || byte == kShiftOut || byte == kShiftIn)))
            break;
        ++length;
    }
    return length;
}

// Collects ESC, then '$' or '(' and one final byte: ESC $ B or ESC $ @ turns kanji on, and ESC (
// J, H or B turns it off. The old terminal set also takes ESC K and ESC H. An unknown sequence is
// written out as it came, with its last byte passed to feedJis.
void InputDecoder::feedEscape(std::uint8_t byte, std::string& out) {
    const bool oldTerminal = codeSet_ == CodeSet::JisOldTerminal;
    bool kanjiIn = false;
    bool kanjiOut = false;
    switch (escapeState_) {
    case kAfterEscape:
        if (byte == '$' || byte == '(') {
            escapeBytes_[escapeLength_++] = byte;
            escapeState_ = byte == '$' ? kAfterDollar : kAfterParen;
            return;
        }
        kanjiIn = oldTerminal && byte == 'K';
        kanjiOut = oldTerminal && byte == 'H';
        break;
    case kAfterDollar:
        kanjiIn = byte == 'B' || byte == '@';
        break;
    case kAfterParen:
        kanjiOut = byte == 'J' || byte == 'H' || byte == 'B';
        break;
    }
    escapeState_ = kNoEscape;
    if (kanjiIn) {
        kanjiMode_ = true;
        // Kanji on clears kana mode; kanji off leaves kana mode as it was.
        kanaMode_ = false;
    } else if (kanjiOut) {
        kanjiMode_ = false;
    } else {
        out.append(reinterpret_cast<const char*>(escapeBytes_), static_cast<std::size_t>(escapeLength_));
        feedJis(byte, out);
    }
    escapeLength_ = 0;
}

void InputDecoder::feedJis(std::uint8_t byte, std::string& out) {
    if (byte == kEscape || byte == kShiftOut || byte == kShiftIn) {
        pending_ = 0;   // a half pair or a lead byte cannot continue across a control byte
        if (byte == kEscape) {
            escapeBytes_[0] = byte;
            escapeLength_ = 1;
            escapeState_ = kAfterEscape;
        } else {
            // SO turns half-width kana on and kanji off; SI turns only kana off.
            kanaMode_ = byte == kShiftOut;
            if (kanaMode_)
                kanjiMode_ = false;
        }
        return;
    }
    if (kanjiMode_) {
        // Control bytes and space pass singly and drop any half pair; other bytes pair up, and a
        // pair with a byte outside 0x21-0x7E is dropped.
        if (byte < 33) {
            pending_ = 0;
            append(out, byte);
        } else if (pending_ == 0) {
            pending_ = byte;
        } else {
            if (const auto pair = jisToShiftJis(pending_, byte))
                appendPair(out, *pair);
            pending_ = 0;
        }
        return;
    }
    // In kana mode, a 7-bit byte that is a half-width kana once bit 7 is set goes out as that
    // kana; any other byte falls through.
    if (kanaMode_ && sjis::isHalfWidthKana(byte | 0x80)) {
        pending_ = 0;
        append(out, byte | 0x80);
        return;
    }
    // Outside kanji and kana mode, JIS input is read as Shift_JIS, so double-byte Shift_JIS still
    // combines here.
    feedShiftJis(byte, out);
}

void InputDecoder::feedShiftJis(std::uint8_t byte, std::string& out) {
    if (pending_ != 0) {
        const std::uint8_t lead = pending_;
        pending_ = 0;
        if (sjis::isTrailByte(byte)) {
            append(out, lead);
            append(out, byte);
            return;
        }
        // The lead byte is dropped; the byte that broke the pair counts on its own.
    }
    // A lead byte waits for its trail; any other byte goes out at once.
    if (sjis::isLeadByte(byte))
        pending_ = byte;
    else
        append(out, byte);
}

void InputDecoder::feedEucJp(std::uint8_t byte, std::string& out) {
    // ASCII passes straight; a high byte waits for its partner.
    if (pending_ == 0) {
        if (byte < 0x80)
            append(out, byte);
        else
            pending_ = byte;
        return;
    }
    const std::uint8_t first = pending_;
    pending_ = 0;
    if (first == kSingleShift2 && sjis::isHalfWidthKana(byte)) {
        append(out, byte);
        return;
    }
    // For two high bytes, the pair without bit 7 is taken as JIS: 0xB0 0xA1 becomes 0x30 0x21,
    // then Shift_JIS 0x88 0x9F. A pair that does not convert goes out unchanged.
    if (byte >= 0x80) {
        if (const auto pair = jisToShiftJis(first & 0x7F, byte & 0x7F)) {
            appendPair(out, *pair);
            return;
        }
    }
    append(out, first);
    append(out, byte);
}

void InputDecoder::feedUtf8(std::uint8_t byte, std::string& out) {
    // Each continuation byte adds six bits. On the last one, a scalar valid for its sequence
    // length becomes one or two Shift_JIS bytes, or '?' when unmapped; an invalid scalar is
    // dropped.
    if (utf8Remaining_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            utf8Scalar_ = utf8Scalar_ << 6 | (byte & 0x3F);
            if (--utf8Remaining_ == 0 && platform::utf8::isValidScalar(utf8Scalar_, utf8Length_)) {
                const std::uint16_t code = sjis::fromUnicode(utf8Scalar_);
                if (code == 0)
                    out.push_back('?');
                else if (code > 0xFF)
                    appendPair(out, {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xFF)});
                else
                    append(out, static_cast<std::uint8_t>(code));
            }
            return;
        }
        utf8Remaining_ = 0;   // truncated sequence: dropped, and this byte starts afresh
    }
    if (byte < 0x80) {
        append(out, byte);
        return;
    }
    utf8Length_ = platform::utf8::sequenceLength(byte);
    if (utf8Length_ == 0)
        return;   // a stray continuation byte or a byte that never starts a sequence
    utf8Remaining_ = utf8Length_ - 1;
    // The lead keeps its payload bits: 0x7F >> 2 = 0x1F for length 2, 0x0F for 3, 0x07 for 4.
    utf8Scalar_ = byte & (0x7F >> utf8Length_);
}

} // namespace nalo::kernel
