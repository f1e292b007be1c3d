/*
 * Tests conversion between the clients' codings and Shift_JIS: the JIS row-and-cell arithmetic,
 * InputDecoder turning received bytes of a CodeSet into Shift_JIS, encodeOutput turning Shift_JIS
 * back into the client's coding, and codeSetFromSetting. InputDecoder is fed one byte at a time
 * and keeps its escape, kanji, kana and half-read-sequence state between calls. passThroughRun
 * tells how many leading bytes a caller may copy without feeding them. encodeOutput starts from
 * the decoder's current modes and leaves the decoder as it was.
 */
#include "Kernel/core/input_decoder.h"
#include "Kernel/core/jis_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nalo::kernel {
namespace {

// Shift_JIS and the other codings of a few characters, spelled out as bytes.
const std::string kKan = "\x8A\xBF";       // 漢: JIS 34 41, EUC-JP B4 C1, UTF-8 E6 BC A2
const std::string kJi = "\x8E\x9A";        // 字: JIS 3B 7A, EUC-JP BB FA
const std::string kKanaA = "\xB1";         // ｱ (half-width): JIS kana 31, EUC-JP 8E B1
const std::string kWaveDash = "\x81\x60";  // 〜

// Each call uses a fresh decoder, so every case starts in the code set's initial modes; a fed byte
// may append nothing, one byte or several to out.
std::string decode(CodeSet codeSet, const std::string& input) {
    InputDecoder decoder(codeSet);
    std::string out;
    for (char byte : input)
        decoder.feed(static_cast<std::uint8_t>(byte), out);
    return out;
}

// The decoder is taken only to read its modes; being a const reference, encoding can't move it out
// of, say, kanji mode.
std::string encode(const std::string& shiftJis, const InputDecoder& decoder) {
    std::string out;
    encodeOutput(shiftJis, decoder, out);
    return out;
}

// Encodes from the starting modes of a newly made decoder for the code set.
std::string encode(CodeSet codeSet, const std::string& shiftJis) { return encode(shiftJis, InputDecoder(codeSet)); }

// Sweeps all 94×94 JIS pairs, 0x21 to 0x7E each: every one must land on a lead in 0x81–0x9F or
// 0xE0–0xEF and a trail in 0x40–0xFC other than 0x7F, then convert back to itself.
TEST(JisArithmetic, EveryRowAndCellRoundTrips) {
    for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            const auto sjis = jisToShiftJis(static_cast<std::uint8_t>(j1), static_cast<std::uint8_t>(j2));
            ASSERT_TRUE(sjis) << j1 << "," << j2;
            const auto [s1, s2] = *sjis;
            ASSERT_TRUE((s1 >= 0x81 && s1 <= 0x9F) || (s1 >= 0xE0 && s1 <= 0xEF)) << j1 << "," << j2;
            ASSERT_TRUE(s2 >= 0x40 && s2 <= 0xFC && s2 != 0x7F) << j1 << "," << j2;
            const auto jis = shiftJisToJis(s1, s2);
            ASSERT_TRUE(jis);
            ASSERT_EQ(*jis, BytePair(j1, j2));
        }
    }
}

// The inverse sweep: 47 leads (31 in 0x81–0x9F, 16 in 0xE0–0xEF) times 188 trails (0x40–0xFC less
// 0x7F) gives 8836, exactly 94×94, so the ranges match one to one and no pair in them lacks a JIS
// form.
TEST(JisArithmetic, EveryShiftJisPairOfTheJisRangeRoundTrips) {
    int pairs = 0;
    for (int s1 = 0x81; s1 <= 0xEF; ++s1) {
        if (s1 >= 0xA0 && s1 <= 0xDF)
            continue;
        for (int s2 = 0x40; s2 <= 0xFC; ++s2) {
            if (s2 == 0x7F)
                continue;
            const auto jis = shiftJisToJis(static_cast<std::uint8_t>(s1), static_cast<std::uint8_t>(s2));
            ASSERT_TRUE(jis) << s1 << "," << s2;
            ASSERT_EQ(jisToShiftJis(jis->first, jis->second), BytePair(s1, s2));
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 94 * 94);
}

// Worked by the usual Shift_JIS arithmetic: for 34 41 the lead is (0x34+1)/2 + 0x70 = 0x8A, and
// since row 0x34 is even the trail is 0x41 + 0x7E = 0xBF.
TEST(JisArithmetic, KnownCodes) {
    EXPECT_EQ(jisToShiftJis(0x21, 0x21), BytePair(0x81, 0x40));
    EXPECT_EQ(jisToShiftJis(0x21, 0x60), BytePair(0x81, 0x80));   // skips 0x7F
    EXPECT_EQ(jisToShiftJis(0x34, 0x41), BytePair(0x8A, 0xBF));   // 漢
    // (0x5F+1)/2 + 0x70 = 0xA0 would fall among the half-width kana leads, so from row 0x5F on the
    // lead moves up by 0x40, giving 0xE0.
    EXPECT_EQ(jisToShiftJis(0x5F, 0x21), BytePair(0xE0, 0x40));   // first row above lead 0x9F
    EXPECT_EQ(jisToShiftJis(0x7E, 0x7E), BytePair(0xEF, 0xFC));
}

// JIS bytes must be 0x21–0x7E; Shift_JIS pairs are refused for trails 0x3F, 0x7F and 0xFD, for
// leads in the kana block 0xA0–0xDF, and for leads from 0xF0.
TEST(JisArithmetic, RejectsBytesOutsideTheRange) {
    EXPECT_FALSE(jisToShiftJis(0x20, 0x21));
    EXPECT_FALSE(jisToShiftJis(0x21, 0x7F));
    EXPECT_FALSE(jisToShiftJis(0xA1, 0xA1));
    EXPECT_FALSE(shiftJisToJis(0x81, 0x3F));
    EXPECT_FALSE(shiftJisToJis(0x81, 0x7F));
    EXPECT_FALSE(shiftJisToJis(0x81, 0xFD));
    EXPECT_FALSE(shiftJisToJis(0xA0, 0x40));
    EXPECT_FALSE(shiftJisToJis(0xB1, 0x40));
    EXPECT_FALSE(shiftJisToJis(0xF0, 0x40));   // user-defined area: beyond row 94
}

// One decoding case: the client's bytes under a code set and the Shift_JIS they must give.
struct DecodeCase {
    const char* name;
    CodeSet codeSet;
    std::string input;
    std::string expected;
};

// Lets gtest print a failing case by its name rather than as raw bytes; caseName likewise gives
// each instance its test name.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

class InputDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(InputDecoding, GivesShiftJis) {
    EXPECT_EQ(decode(GetParam().codeSet, GetParam().input), GetParam().expected);
}

// An escape the code set doesn't know is passed on byte for byte, and the byte that ended it is
// handled afresh: a second ESC starts a new escape, and a Shift_JIS lead starts a pair. Jis1983
// also accepts the 1978 kanji-in, while ESC K works only under JisOldTerminal. In kanji mode a
// control byte drops a pending first half and passes, a space passes, and a bad pair such as 0x34
// 0x7F is dropped whole. SO turns JIS kana 0x31 into 0xB1 and lets bytes outside the kana range
// pass. SO ends kanji mode, and kanji-in ends kana mode. Outside these modes Shift_JIS passes, but
// a lead followed by a byte that can't trail it, or by ESC, is dropped.
INSTANTIATE_TEST_SUITE_P(Jis, InputDecoding, testing::Values(
    DecodeCase{"Jis1983KanjiInAndOut", CodeSet::Jis1983, "a\x1B$B4A;z\x1B(Jb", "a" + kKan + kJi + "b"},
    DecodeCase{"Jis1983AcceptsTheOlderKanjiIn", CodeSet::Jis1983, "\x1B$@4A\x1B(Bb", kKan + "b"},
    DecodeCase{"Jis1978", CodeSet::Jis1978, "\x1B$@4A\x1B(Hb", kKan + "b"},
    DecodeCase{"OldTerminal", CodeSet::JisOldTerminal, "\x1BK4A\x1BHb", kKan + "b"},
    DecodeCase{"OldTerminalEscapesOnlyThere", CodeSet::Jis1983, "\x1BK4A", "\x1BK4A"},
    DecodeCase{"InvalidAfterEscape", CodeSet::Jis1983, "\x1Bxy", "\x1Bxy"},
    DecodeCase{"InvalidAfterDollar", CodeSet::Jis1983, "\x1B$x", "\x1B$x"},
    DecodeCase{"InvalidAfterParen", CodeSet::Jis1978, "\x1B(Z", "\x1B(Z"},
    DecodeCase{"InvalidEscapeThenEscape", CodeSet::Jis1983, "\x1B\x1B$B4A", "\x1B" + kKan},
    DecodeCase{"ByteAfterInvalidEscapeStartsAPair", CodeSet::Jis1983, "\x1B(\x8A\xBF", "\x1B(" + kKan},
    DecodeCase{"ControlByteDropsHalfPair", CodeSet::Jis1983, "\x1B$B4\n4A", "\n" + kKan},
    DecodeCase{"SpaceInKanjiMode", CodeSet::Jis1983, "\x1B$B4A 4A", kKan + " " + kKan},
    DecodeCase{"InvalidJisPairDropped", CodeSet::Jis1983, "\x1B$B4\x7F" "4A", kKan},
    DecodeCase{"ShiftOutAndIn", CodeSet::Jis1983, "a\x0E" "1\x0F" "1", "a" + kKanaA + "1"},
    DecodeCase{"ShiftOutLeavesKanji", CodeSet::Jis1983, "\x1B$B4A\x0E" "1", kKan + kKanaA},
    DecodeCase{"KanjiInLeavesKana", CodeSet::Jis1983, "\x0E\x1B$B4A", kKan},
    DecodeCase{"KanaModeOutsideKanaRange", CodeSet::Jis1983, "\x0E" "1a\r", kKanaA + "a\r"},
    DecodeCase{"ShiftJisPassesOutsideKanjiMode", CodeSet::Jis1983, "a" + kKan + kKanaA, "a" + kKan + kKanaA},
    DecodeCase{"LeadWithInvalidTrailDropped", CodeSet::Jis1983, "\x8A" "0\x8A\r", "0\r"},
    DecodeCase{"LeadDroppedByEscape", CodeSet::Jis1983, "\x8A\x1B$B4A", kKan}), caseName<DecodeCase>);

// An EUC-JP pair less 0x80 in each byte is the JIS pair (B4 C1 → 34 41 → 8A BF), and 0x8E
// introduces one half-width kana byte; a sequence that can't be completed or has no JIS form is
// passed on as the bytes that came.
INSTANTIATE_TEST_SUITE_P(EucJp, InputDecoding, testing::Values(
    DecodeCase{"Pair", CodeSet::EucJp, "a\xB4\xC1\xBB\xFA", "a" + kKan + kJi},
    DecodeCase{"SingleShiftKana", CodeSet::EucJp, "\x8E\xB1", kKanaA},
    DecodeCase{"HighByteThenAscii", CodeSet::EucJp, "\xB4" "a", "\xB4" "a"},
    DecodeCase{"SingleShiftWithoutKana", CodeSet::EucJp, "\x8E\xE0", "\x8E\xE0"},
    DecodeCase{"PairOutsideJis", CodeSet::EucJp, "\xFF\xFF", "\xFF\xFF"}), caseName<DecodeCase>);

// Bytes from a Shift_JIS client go through untouched, escapes and a lone lead included.
INSTANTIATE_TEST_SUITE_P(ShiftJis, InputDecoding, testing::Values(
    DecodeCase{"Unchanged", CodeSet::ShiftJis, "\x1B$B4A\x8A\r\n\xFF", "\x1B$B4A\x8A\r\n\xFF"}), caseName<DecodeCase>);

// Well-formed characters with a code page 932 form become Shift_JIS, U+301C giving 81 60;
// well-formed ones without such a form, any four-byte one included, become a single '?'. Malformed
// input is dropped without a '?': stray continuations, leads C0, C1 and F5 to FF, overlong or
// surrogate forms, code points past U+10FFFF, and sequences cut short. A byte that cuts a sequence
// short is then read on its own.
INSTANTIATE_TEST_SUITE_P(Utf8, InputDecoding, testing::Values(
    DecodeCase{"Ascii", CodeSet::Utf8, "user alice\r\n", "user alice\r\n"},
    DecodeCase{"ThreeByteKanji", CodeSet::Utf8, "\xE6\xBC\xA2\xE5\xAD\x97", kKan + kJi},
    DecodeCase{"HalfWidthKana", CodeSet::Utf8, "\xEF\xBD\xB1", kKanaA},
    DecodeCase{"WaveDash", CodeSet::Utf8, "\xE3\x80\x9C", kWaveDash},
    DecodeCase{"NoCodePage932Form", CodeSet::Utf8, "\xC3\xA9", "?"},
    DecodeCase{"FourByteSequence", CodeSet::Utf8, "a\xF0\x9F\x98\x80" "b", "a?b"},
    DecodeCase{"StrayContinuation", CodeSet::Utf8, "\x80" "a\xBF", "a"},
    DecodeCase{"InvalidLeads", CodeSet::Utf8, "\xC0\xAF\xC1\xBF\xF5\x80\xFF" "a", "a"},
    DecodeCase{"TruncatedByAscii", CodeSet::Utf8, "\xE6\xBC" "a", "a"},
    DecodeCase{"TruncatedByLead", CodeSet::Utf8, "\xE6\xE6\xBC\xA2", kKan},
    DecodeCase{"Overlong", CodeSet::Utf8, "\xE0\x80\xAF\xF0\x80\x80\xAF" "a", "a"},
    DecodeCase{"Surrogate", CodeSet::Utf8, "\xED\xA0\x80" "a", "a"},
    DecodeCase{"BeyondUnicode", CodeSet::Utf8, "\xF4\x90\x80\x80" "a", "a"}), caseName<DecodeCase>);

// Escapes and pairs split across the parts still decode, so the mode and any half-read bytes live
// in the decoder between calls.
TEST(InputDecoder, KeepsStateBetweenReceiveEvents) {
    InputDecoder decoder(CodeSet::Jis1983);
    std::string out;
    for (const std::string part : {"\x1B$", "B4", "A;", "z\x1B(", "Jx"}) {
        for (char byte : part)
            decoder.feed(static_cast<std::uint8_t>(byte), out);
    }
    EXPECT_EQ(out, kKan + kJi + "x");
}

// After ESC $ B 4 the decoder is in kanji mode and holds the first half of a pair; reset has to
// clear both, or the following 'A' would complete a kanji.
TEST(InputDecoder, ResetClearsTheModes) {
    InputDecoder decoder(CodeSet::Jis1983);
    std::string out;
    for (char byte : std::string("\x1B$B4"))
        decoder.feed(static_cast<std::uint8_t>(byte), out);
    EXPECT_TRUE(decoder.kanjiMode());
    decoder.reset(CodeSet::Jis1983);
    decoder.feed('A', out);
    EXPECT_FALSE(decoder.kanjiMode());
    EXPECT_EQ(out, "A");
}

// What the session does with received bytes: runs that pass through are taken as they
// came, the rest goes through the decoder byte by byte.
std::string decodeWithRuns(CodeSet codeSet, std::string_view input) {
    // When the run is 0, one byte is fed instead; this keeps the loop moving and gives the decoder
    // every byte it must see.
    InputDecoder decoder(codeSet);
    std::string out;
    while (!input.empty()) {
        const std::size_t run = decoder.passThroughRun(input);
        out.append(input.substr(0, run));
        input.remove_prefix(run);
        if (run == 0) {
            decoder.feed(static_cast<std::uint8_t>(input.front()), out);
            input.remove_prefix(1);
        }
    }
    return out;
}

TEST(InputDecoder, PassThroughRunsDecodeAsByteByByte) {
    const std::string samples[] = {
        "plain ascii text",
        "\x1B$B4A;z\x1B(Bafter kanji",
        "\x0E" "1\x0F" "after kana",
        "\x8A\xBF and \xB4\xC1 and \xE6\xBC\xA2 mixed",
        "\xE6\xBC" "a truncated sequence",
        "\x8E\xB1 kana in EUC",
        "lead at the end \x8A",
    };
    // Casts the integers 0 to 5 to CodeSet, so every sample runs under each of those values.
    for (int codeSet = 0; codeSet <= 5; ++codeSet)
        for (const std::string& sample : samples)
            EXPECT_EQ(decodeWithRuns(static_cast<CodeSet>(codeSet), sample), decode(static_cast<CodeSet>(codeSet), sample))
                << "code set " << codeSet << ": " << sample;
}

// The run stops at bytes the decoder must look at. Under Shift_JIS the backspace ends a run of 5
// (a, b, the pair, c), even though a pair passes inside the run. Under Jis1983 it stops at ESC,
// and under EUC-JP and UTF-8 at a high byte. While the decoder is in kanji or kana mode, or holds
// part of a sequence, even plain ASCII gives 0.
TEST(InputDecoder, PassThroughRunStopsWhereTheDecoderMustLook) {
    struct Case {
        CodeSet codeSet;
        std::string before;  // fed first, to set the decoder's state
        std::string input;
        std::size_t run;
    } cases[] = {
        {CodeSet::ShiftJis, "", "ab\x8A\xBF" "c\bd", 5},
        {CodeSet::Jis1983, "", "abc\x1B$B", 3},
        {CodeSet::Jis1983, "\x1B$B", "ab", 0},
        {CodeSet::Jis1983, "\x0E", "ab", 0},
        {CodeSet::EucJp, "", "ab\xB4\xC1", 2},
        {CodeSet::EucJp, "\xB4", "ab", 0},
        {CodeSet::Utf8, "", "ab\xE6", 2},
        {CodeSet::Utf8, "\xE6", "ab", 0},
    };
    for (const Case& c : cases) {
        InputDecoder decoder(c.codeSet);
        std::string ignored;
        for (char byte : c.before)
            decoder.feed(static_cast<std::uint8_t>(byte), ignored);
        EXPECT_EQ(decoder.passThroughRun(c.input), c.run) << static_cast<int>(c.codeSet) << ": " << c.input;
    }
}

// One encoding case: Shift_JIS text and the client's bytes it must become.
struct EncodeCase {
    const char* name;
    CodeSet codeSet;
    std::string shiftJis;
    std::string expected;
};

void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class OutputEncoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(OutputEncoding, GivesTheClientCoding) {
    EXPECT_EQ(encode(GetParam().codeSet, GetParam().shiftJis), GetParam().expected);
}

// A kanji run opens with the set's kanji-in and closes with its roman escape (ESC ( J, ESC ( H or
// ESC H) before the next non-kanji byte. Kana runs are wrapped in SO and SI with 0x80 taken off
// each byte, and a kanji run is closed before a kana run opens. A pair with no JIS form becomes
// '?' outside kanji mode. A lead without a valid trail is dropped, including one at the very end.
INSTANTIATE_TEST_SUITE_P(Jis, OutputEncoding, testing::Values(
    EncodeCase{"Jis1983Kanji", CodeSet::Jis1983, "a" + kKan + kJi + "b\r\n", "a\x1B$B4A;z\x1B(Jb\r\n"},
    EncodeCase{"Jis1978Kanji", CodeSet::Jis1978, kKan + "\r\n", "\x1B$@4A\x1B(H\r\n"},
    EncodeCase{"OldTerminalKanji", CodeSet::JisOldTerminal, kKan + "\r\n", "\x1BK4A\x1BH\r\n"},
    EncodeCase{"Kana", CodeSet::Jis1983, kKanaA + kKanaA + "\r\n", "\x0E" "11\x0F\r\n"},
    EncodeCase{"KanjiThenKana", CodeSet::Jis1983, kKan + kKanaA + "\r\n", "\x1B$B4A\x1B(J\x0E" "1\x0F\r\n"},
    EncodeCase{"KanaThenKanji", CodeSet::Jis1983, kKanaA + kKan + "\r\n", "\x0E" "1\x0F\x1B$B4A\x1B(J\r\n"},
    EncodeCase{"PairOutsideJis", CodeSet::Jis1983, kKan + "\xF0\x40" + kKan + "\r\n", "\x1B$B4A\x1B(J?\x1B$B4A\x1B(J\r\n"},
    EncodeCase{"LoneLeadDropped", CodeSet::Jis1983, "a\x8A\r\n\x8A", "a\r\n"}), caseName<EncodeCase>);

// EUC-JP adds 0x80 to each JIS byte and puts 0x8E before a kana; Shift_JIS passes untouched; UTF-8
// writes 81 60 as U+FF5E (EF BD 9E), and a pair with no Unicode form as '?'.
INSTANTIATE_TEST_SUITE_P(Others, OutputEncoding, testing::Values(
    EncodeCase{"EucJp", CodeSet::EucJp, "a" + kKan + kKanaA + "\r\n", "a\xB4\xC1\x8E\xB1\r\n"},
    EncodeCase{"ShiftJisUnchanged", CodeSet::ShiftJis, "a" + kKan + "\x8A\r\n", "a" + kKan + "\x8A\r\n"},
    EncodeCase{"Utf8", CodeSet::Utf8, "a" + kKan + kKanaA + kWaveDash + "\r\n", "a\xE6\xBC\xA2\xEF\xBD\xB1\xEF\xBD\x9E\r\n"},
    EncodeCase{"Utf8WithoutUnicodeForm", CodeSet::Utf8, "\x85\x40" "a", "?a"}), caseName<EncodeCase>);

// The decoder is left in kanji mode, so the first kanji needs no kanji-in, but the line still
// closes with ESC ( J. The second call starts in kanji mode again, because encoding didn't change
// the decoder, and so closes it before plain text. After SO, the kana likewise needs no SO of its
// own.
TEST(OutputEncoder, StartsInTheDecodersModes) {
    InputDecoder decoder(CodeSet::Jis1983);
    std::string ignored;
    for (char byte : std::string("\x1B$B"))
        decoder.feed(static_cast<std::uint8_t>(byte), ignored);
    EXPECT_EQ(encode(kKan + "\r\n", decoder), "4A\x1B(J\r\n");
    EXPECT_EQ(encode("ok\r\n", decoder), "\x1B(Jok\r\n");
    EXPECT_TRUE(decoder.kanjiMode());

    decoder.feed(0x0E, ignored);
    EXPECT_EQ(encode(kKanaA + "ok", decoder), "1\x0Fok");
}

// The text mixes ASCII, kanji, two kana in a row and the wave dash; under UTF-8 it comes back too,
// since the encoder's U+FF5E decodes to 81 60 just as U+301C does.
TEST(CodeSets, DecodingTheEncodedTextGivesItBack) {
    const std::string text = "user " + kKan + kJi + kKanaA + kKanaA + " x" + kWaveDash + kKan + "\r\n";
    for (CodeSet codeSet : {CodeSet::JisOldTerminal, CodeSet::Jis1978, CodeSet::Jis1983, CodeSet::EucJp,
                            CodeSet::ShiftJis, CodeSet::Utf8}) {
        EXPECT_EQ(decode(codeSet, encode(codeSet, text)), text) << static_cast<int>(codeSet);
    }
}

// Setting 5 selects Utf8; values past it or below zero give Jis1983.
TEST(CodeSets, SettingOutsideTheRangeFallsBackToTheDefault) {
    EXPECT_EQ(codeSetFromSetting(5), CodeSet::Utf8);
    EXPECT_EQ(codeSetFromSetting(6), CodeSet::Jis1983);
    EXPECT_EQ(codeSetFromSetting(-1), CodeSet::Jis1983);
}

} // namespace
} // namespace nalo::kernel
