/*
 * Converts between UTF-8 and code page 932 bytes through two lookup tables built once from glibc
 * iconv, and compares or hashes code page 932 text ignoring ASCII case. On first use, tables()
 * asks iconv about each single byte and each lead/trail pair toward UTF-32, and about each BMP
 * scalar back; after that every conversion is a table lookup. The UTF-8 side has its own decoder
 * and encoder, so invalid sequences can be dropped or rejected one at a time. literal caches
 * converted texts under a mutex.
 */
#include "Platform/shift_jis.h"
#include "Platform/utf8.h"

#include <iconv.h>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace nalo::platform::sjis {
namespace {

// Both directions of code page 932 as glibc iconv defines it, built once.
struct Tables {
    // Zero means no character.
    std::array<char32_t, 0x10000> toUnicode{};        // indexed by code (byte, or lead << 8 | trail)
    // Zero means the scalar has no form; a one-byte code is below 0x100 and a two-byte code is
    // lead << 8 | trail, for example 0x8160.
    std::array<std::uint16_t, 0x10000> fromUnicode{}; // indexed by BMP scalar; CP932 has nothing beyond
};

class Converter {
public:
    // iconv_open returns (iconv_t)-1 when it cannot convert, so a system without CP932 support
    // throws here, on the first use of the tables.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    // Not copyable, so the descriptor is closed exactly once.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; returns the number of output bytes, or 0 when iconv refuses.
    std::size_t convert(const char* in, std::size_t inLength, char* out, std::size_t outSize) {
        // Resets the conversion state so each call is independent of the previous one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // iconv takes a non-const input pointer but only reads through it.
        char* inPtr = const_cast<char*>(in);
        char* outPtr = out;
        std::size_t outLeft = outSize;
        // A conversion that stops before the end of the input also counts as refused, so partial
        // output is never recorded.
        if (iconv(cd_, &inPtr, &inLength, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLength != 0)
            return 0;
        return outSize - outLeft;
    }

private:
    iconv_t cd_;
};

char32_t readUtf32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // Little-endian assembly; the top byte is widened before the shift so a byte of 0x80 or more
    // is not shifted into the sign of an int.
    return static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<char32_t>(b[3]) << 24);
}

void recordToUnicode(Converter& toUtf32, Tables& tables, std::uint16_t code, const char* bytes, std::size_t length) {
    char out[8];
    // Only an output of exactly one UTF-32 unit is recorded; refused or multi-character results
    // leave the entry zero.
    if (toUtf32.convert(bytes, length, out, sizeof out) == 4)
        tables.toUnicode[code] = readUtf32(out);
}

void buildToUnicode(Tables& tables) {
    Converter toUtf32("UTF-32LE", "CP932");
    // All 256 single bytes are tried; the pass below then covers each lead byte with every trail
    // from 0x40 to 0xFC.
    for (int byte = 0; byte < 0x100; ++byte) {
        const char single = static_cast<char>(byte);
        recordToUnicode(toUtf32, tables, static_cast<std::uint16_t>(byte), &single, 1);
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLeadByte(static_cast<std::uint8_t>(lead)))
            continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            recordToUnicode(toUtf32, tables, static_cast<std::uint16_t>(lead << 8 | trail), pair, 2);
        }
    }
}

// Asking iconv for each scalar gives the canonical code where several codes share a
// character (NEC and IBM duplicates), and also the forms iconv accepts one way only
// (U+301C WAVE DASH as 0x8160, U+00A5 YEN SIGN as 0x5C).
void buildFromUnicode(Tables& tables) {
    Converter fromUtf32("CP932", "UTF-32LE");
    // Scalar 0 is skipped, so its entry stays 0, the no-form marker; fromUtf8 copies ASCII itself
    // anyway.
    for (char32_t scalar = 1; scalar < 0x10000; ++scalar) {
        // Surrogates are not Unicode scalars, so they are not asked for.
        if (scalar >= 0xD800 && scalar <= 0xDFFF)
            continue;
        // The scalar as four little-endian bytes; the upper two are zero below 0x10000.
        const char in[4] = {static_cast<char>(scalar & 0xFF), static_cast<char>(scalar >> 8 & 0xFF), 0, 0};
        char out[4];
        const std::size_t length = fromUtf32.convert(in, 4, out, sizeof out);
        if (length == 1)
            tables.fromUnicode[scalar] = static_cast<unsigned char>(out[0]);
        else if (length == 2)
            tables.fromUnicode[scalar] =
                static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]));
    }
}

const Tables& tables() {
    // A local static is initialised once even with concurrent first callers; the tables go on the
    // heap because together they take 384 KiB.
    static const std::unique_ptr<const Tables> instance = [] {
        auto built = std::make_unique<Tables>();
        buildToUnicode(*built);
        buildFromUnicode(*built);
        return built;
    }();
    return *instance;
}

void appendCode(std::uint16_t code, std::string& out) {
    // Zero, the no-form marker, is written as '?' rather than as a NUL byte.
    if (code == 0) {
        out.push_back('?');
        return;
    }
    // A two-byte code goes out lead first: 0x8160 becomes 0x81 then 0x60.
    if (code > 0xFF)
        out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

// UTF-8 encoding by range: U+3042 gives E3 81 82.
void appendUtf8(char32_t scalar, std::string& out) {
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | scalar >> 6));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | scalar >> 12));
        out.push_back(static_cast<char>(0x80 | (scalar >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | scalar >> 18));
        out.push_back(static_cast<char>(0x80 | (scalar >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

struct Utf8Char {
    char32_t scalar = 0;
    std::size_t length = 1;   // bytes consumed, also when the sequence is invalid
    bool valid = false;
};

// Decodes the sequence that starts at `pos`. A truncated sequence ends before the byte
// that interrupted it, so that byte starts afresh.
Utf8Char decodeUtf8(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    // A result of 1 is taken as a valid single byte and anything below as invalid; either way one
    // byte is consumed.
    const int length = utf8::sequenceLength(lead);
    if (length <= 1)
        return {lead, 1, length == 1};
    // The lead keeps its low 7 - length bits: 5 for a two-byte sequence, 4 for three, 3 for four.
    Utf8Char decoded{static_cast<char32_t>(lead & (0x7F >> length)), 1, false};
    for (; decoded.length < static_cast<std::size_t>(length); ++decoded.length) {
        if (pos + decoded.length >= text.size())
            return decoded;
        const auto byte = static_cast<std::uint8_t>(text[pos + decoded.length]);
        if (!utf8::isContinuation(byte))
            return decoded;
        decoded.scalar = decoded.scalar << 6 | (byte & 0x3F);
    }
    // Only a complete sequence reaches this check; a truncated one returned above with valid still
    // false.
    decoded.valid = utf8::isValidScalar(decoded.scalar, length);
    return decoded;
}

// is_transparent, with std::equal_to<> in the map, lets find take a string_view without building a
// std::string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

} // namespace

std::uint16_t fromUnicode(char32_t scalar) {
    // Scalars beyond the BMP have no entry and map to 0.
    return scalar < 0x10000 ? tables().fromUnicode[scalar] : 0;
}

char32_t toUnicode(std::uint16_t code) { return tables().toUnicode[code]; }

std::string fromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Char decoded = decodeUtf8(utf8, pos);
        pos += decoded.length;
        // Invalid sequences are dropped, and decoding resumes right after the bytes they consumed.
        if (!decoded.valid)
            continue;
        // ASCII goes through unchanged, so NUL is kept although its table entry is 0.
        if (decoded.scalar < 0x80)
            out.push_back(static_cast<char>(decoded.scalar));
        else
            appendCode(fromUnicode(decoded.scalar), out);
    }
    return out;
}

std::optional<std::string> fromUtf8Strict(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Char decoded = decodeUtf8(utf8, pos);
        pos += decoded.length;
        // Any malformed sequence or character without a form fails the whole text.
        if (!decoded.valid) return std::nullopt;
        if (decoded.scalar < 0x80) {
            out.push_back(static_cast<char>(decoded.scalar));
            continue;
        }
        const std::uint16_t code = fromUnicode(decoded.scalar);
        if (code == 0) return std::nullopt;
        appendCode(code, out);
    }
    return out;
}

std::string toUtf8(std::string_view shiftJis) {
    std::string out;
    out.reserve(shiftJis.size() * 3 / 2);
    for (std::size_t pos = 0; pos < shiftJis.size(); ++pos) {
        const auto byte = static_cast<std::uint8_t>(shiftJis[pos]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
        } else if (isLeadByte(byte)) {
            // After the lead byte is dropped, the byte that followed it is read afresh as its own
            // character.
            if (pos + 1 >= shiftJis.size() || !isTrailByte(static_cast<std::uint8_t>(shiftJis[pos + 1])))
                continue;   // a lead byte without its second byte is dropped
            const auto trail = static_cast<std::uint8_t>(shiftJis[++pos]);
            const char32_t scalar = toUnicode(static_cast<std::uint16_t>(byte << 8 | trail));
            // A well-formed pair without a character becomes '?'.
            if (scalar == 0)
                out.push_back('?');
            else
                appendUtf8(scalar, out);
        } else if (const char32_t scalar = toUnicode(byte); scalar != 0) {
            appendUtf8(scalar, out);
        }
    }
    return out;
}

const std::string& literal(const char* utf8) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> cache;
    const std::string_view text(utf8);
    // Concurrent callers may insert, so the lookup is made under the lock as well.
    std::lock_guard lock(mutex);
    if (auto found = cache.find(text); found != cache.end())
        return found->second;
    // Map nodes never move, so the reference stays valid as the cache grows.
    return cache.emplace(std::string(text), fromUtf8(text)).first->second;
}

std::uint64_t foldedHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    const auto mix = [&](char c) { hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A lead byte and its trail are mixed unfolded, so a trail in 0x41-0x5A is not taken for
        // an uppercase letter, matching equalsIgnoreCase; a lead byte at the very end is mixed
        // alone.
        if (isLeadByte(static_cast<std::uint8_t>(text[i]))) {
            mix(text[i]);
            if (++i < text.size()) mix(text[i]);
        } else {
            // Example: "Abc" and "aBC" mix the same three bytes and hash alike.
            mix(text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i]);
        }
    }
    return hash;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // Different sizes never match, so the walk below can index b with a's positions.
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (isLeadByte(static_cast<std::uint8_t>(a[i]))) {
            // Once the lead bytes match, both texts sit at the same character boundary, so their
            // trail bytes are compared exactly too.
            if (a[i] != b[i]) return false;
            if (++i < a.size() && a[i] != b[i]) return false;
        } else if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace nalo::platform::sjis
