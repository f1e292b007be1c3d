/*
 * Reads parenthesised argument lists and runs the built-in text, number and host functions.
 * runFunction sends each function keyword to the group that handles it; each group reads its
 * arguments through readArguments, which evaluates every argument at level 1 and checks its kind
 * against a pattern letter, and then converts number arguments from their text with readInteger. A
 * failed read returns an empty value with the stop code already set, so evaluate's running() check
 * ends the statement.
 */
#include "Kernel/agent/script_engine.h"

#include <algorithm>
#include <array>

// Argument lists and the built-in functions.
namespace nalo::kernel::agent {

namespace {

bool fitsParameter(char letter, const ScriptValue& argument) {
    // Any letter but '0' checks the string bit, so 'S' and 'V' are treated alike.
    return letter == '0' ? argument.hasNumberBit() : argument.hasStringBit();
}

// A byte count from the script: negative counts as 0.
std::size_t countOf(std::int32_t number) { return number < 0 ? 0 : static_cast<std::size_t>(number); }

std::string left(const std::string& text, std::int32_t count) { return text.substr(0, countOf(count)); }

std::string right(const std::string& text, std::int32_t count) {
    // Example: right("abcde", 2) takes length 2 and returns "de"; a count past the size returns
    // the whole text.
    const std::size_t length = std::min(text.size(), countOf(count));
    return text.substr(text.size() - length);
}

std::string middle(const std::string& text, std::int32_t start, std::int32_t count) {
    const std::size_t from = countOf(start);
    // Positions are byte offsets from 0, so middle("abcde", 1, 2) is "bc"; a start at or past the
    // end gives an empty string instead of letting substr throw, and a count past the end is cut
    // short by substr.
    if (from >= text.size()) return {};
    return text.substr(from, countOf(count));
}

std::string character(std::int32_t number) {
    // Only the low 8 bits are kept, so 321 gives byte 65 ("A"); a byte of 0 gives an empty string.
    const char byte = static_cast<char>(static_cast<unsigned char>(number));
    return byte == 0 ? std::string() : std::string(1, byte);
}

} // namespace

// "(" then one argument per pattern letter ('S' needs the string bit, '0' the number bit,
// 'V' the string bit), separated by ",", then ")".
bool ScriptEngine::readArguments(std::string_view pattern, std::span<ScriptValue> arguments) {
    // Each failure has already set the stop code (100 for a missing bracket or comma, 102 for a
    // wrong kind), so callers only return.
    if (!expectOperator(OperatorToken::Open)) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (i > 0 && !expectOperator(OperatorToken::Comma)) return false;
        // Level 1 makes a bare unknown word stop with error 101 instead of being passed over, and
        // a "," or ")" ends the argument without being consumed.
        arguments[i] = evaluate(1, true);
        if (!running()) return false;
        if (!fitsParameter(pattern[i], arguments[i])) {
            stop(ScriptError::Arguments);
            return false;
        }
    }
    return expectOperator(OperatorToken::Close);
}

ScriptValue ScriptEngine::runFunction(Keyword keyword) {
    switch (keyword) {
    case Keyword::Left:
    case Keyword::Right:
    case Keyword::Mid:
    case Keyword::Chr:
    case Keyword::Str: return runTextFunction(keyword);
    case Keyword::Len:
    case Keyword::Asc:
    case Keyword::Val:
    case Keyword::Rand: return runNumberFunction(keyword);
    case Keyword::GetChat:
    case Keyword::Transfer:
    case Keyword::WaitForTransferResult:
    case Keyword::LeaveMessage: return runHostFunction(keyword);
    default: return runNativeFunction(keyword);
    }
}

ScriptValue ScriptEngine::runTextFunction(Keyword keyword) {
    // Three slots fit the longest pattern, "S00"; readArguments fills only as many as the pattern
    // has letters.
    std::array<ScriptValue, 3> a;
    switch (keyword) {
    case Keyword::Left:
        if (!readArguments("S0", a)) return {};
        return ScriptValue::string(left(a[0].text, readInteger(a[1].text)));
    case Keyword::Right:
        if (!readArguments("S0", a)) return {};
        return ScriptValue::string(right(a[0].text, readInteger(a[1].text)));
    case Keyword::Mid:
        if (!readArguments("S00", a)) return {};
        return ScriptValue::string(middle(a[0].text, readInteger(a[1].text), readInteger(a[2].text)));
    case Keyword::Chr:
        if (!readArguments("0", a)) return {};
        return ScriptValue::string(character(readInteger(a[0].text)));
    default:  // Str
        if (!readArguments("0", a)) return {};
        // The number's text is returned unchanged as a string, so Str(42) is "42".
        return ScriptValue::string(std::move(a[0].text));
    }
}

ScriptValue ScriptEngine::runNumberFunction(Keyword keyword) {
    std::array<ScriptValue, 1> a;
    // Rand takes one number; Len, Asc and Val take one string.
    const std::string_view pattern = keyword == Keyword::Rand ? "0" : "S";
    if (!readArguments(pattern, a)) return {};
    const std::string& text = a[0].text;
    switch (keyword) {
    case Keyword::Len: return ScriptValue::number(static_cast<std::int32_t>(text.size()));
    // Only the first byte counts, read unsigned, so a Shift_JIS lead byte gives a value above 127;
    // empty text gives 0.
    case Keyword::Asc: return ScriptValue::number(text.empty() ? 0 : static_cast<unsigned char>(text.front()));
    case Keyword::Val: return ScriptValue::number(readInteger(text));
    default: return random(readInteger(text));  // Rand
    }
}

// 0 to limit inclusive; 0 for a limit of 0 or below.
ScriptValue ScriptEngine::random(std::int32_t limit) {
    if (limit <= 0) return ScriptValue::number(0);
    const std::int64_t next = random_();
    // Widened to 64 bits so that limit + 1 cannot overflow at the largest int32; example: limit 6
    // gives next % 7, a value from 0 to 6.
    return ScriptValue::number(static_cast<std::int32_t>(next % (std::int64_t{limit} + 1)));
}

ScriptValue ScriptEngine::runHostFunction(Keyword keyword) {
    std::array<ScriptValue, 3> a;
    switch (keyword) {
    // These two read no argument list here; anything after the keyword is left for evaluate.
    case Keyword::GetChat: return ScriptValue::string(GetChat());
    case Keyword::WaitForTransferResult: return ScriptValue::number(WaitForTransferResult());
    case Keyword::Transfer:
        if (!readArguments("SS", a)) return {};
        return ScriptValue::number(Transfer(a[0].text, a[1].text));
    default:  // LeaveMessage
        if (!readArguments("S0S", a)) return {};
        return ScriptValue::number(LeaveMessage(a[0].text, readInteger(a[1].text), a[2].text));
    }
}

} // namespace nalo::kernel::agent
