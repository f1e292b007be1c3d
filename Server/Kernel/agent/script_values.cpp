/*
 * Implements the value rules of the script language over ScriptValue, whose numbers live as
 * decimal text. readInteger parses that text to a 32-bit integer and formatNumber writes it back,
 * so every arithmetic or ordering step reads both operands, computes, and re-formats. The kind
 * bits pick the rule: two string bits concatenate or compare bytes, two number bits compute or
 * compare integers, and any other pairing leaves the value unchanged or compares false.
 * Concatenation is capped at kMaxTextBytes on a character boundary by the Shift_JIS lead-byte
 * test.
 */
#include "Kernel/agent/script_value.h"

#include "Platform/shift_jis.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace nalo::kernel::agent {

namespace {

namespace sjis = nalo::platform::sjis;

// Space and the bytes 9 to 13 (tab through carriage return) count as leading blanks; any other
// byte of 32 or less stops the skip.
constexpr bool isLeadingBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Operands are 32-bit readings widened to 64 bits, so sums, differences and products cannot
// overflow before this cast, which keeps the low 32 bits; 2147483647 + 1 becomes -2147483648.
std::int32_t wrapToInt32(std::int64_t value) { return static_cast<std::int32_t>(value); }

// The quotient truncates toward zero. A zero divisor, and the one quotient that does not
// fit (the smallest integer by -1), leave the left value as it is.
bool divide(std::int32_t dividend, std::int32_t divisor, std::int32_t& quotient) {
    if (divisor == 0) return false;
    if (divisor == -1 && dividend == std::numeric_limits<std::int32_t>::min()) return false;
    quotient = dividend / divisor;
    return true;
}

// Appends as much of `tail` as fits within kMaxTextBytes, in whole characters.
void appendWithinLimit(std::string& text, std::string_view tail) {
    // Text already at or past the cap leaves room 0; with 65535 bytes of text and a tail that
    // starts with a double-byte character, room is 1, the width is 2, and nothing is appended.
    const std::size_t room = kMaxTextBytes - std::min(text.size(), kMaxTextBytes);
    if (tail.size() <= room) {
        text.append(tail);
        return;
    }
    std::size_t end = 0;
    while (end < room) {
        const std::size_t width = sjis::isLeadByte(static_cast<std::uint8_t>(tail[end])) ? 2 : 1;
        if (end + width > room) break;
        end += width;
    }
    text.append(tail.substr(0, end));
}

} // namespace

ScriptValue ScriptValue::string(std::string text) { return ScriptValue{{}, std::move(text), kString}; }

ScriptValue ScriptValue::number(std::int32_t number) { return ScriptValue{{}, formatNumber(number), kNumber}; }

std::int32_t readInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isLeadingBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Clamping the magnitude at 2^31 keeps the loop from overflowing and still lets "-2147483648"
    // reach the smallest integer; "99999999999" stops at 2147483648 and is then cut to the
    // largest.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) magnitude = limit;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::string formatNumber(std::int32_t number) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return std::string(digits, end);
}

bool isFalse(const ScriptValue& value) {
    // A string-kind "0" is true; only a value with the number bit and text "0" is false.
    if (value.kind == kUnset || value.text.empty()) return true;
    return value.hasNumberBit() && value.text == "0";
}

void applyArithmetic(ScriptValue& left, ArithmeticOperator op, const ScriptValue& right) {
    // Unset has both bits, so two Unset values concatenate, and among strings only Add has an
    // effect; an Unset value paired with a number takes the integer path below.
    if (left.hasStringBit() && right.hasStringBit()) {
        if (op == ArithmeticOperator::Add) appendWithinLimit(left.text, right.text);
        return;
    }
    if (!left.hasNumberBit() || !right.hasNumberBit()) return;
    const std::int64_t a = readInteger(left.text);
    const std::int64_t b = readInteger(right.text);
    std::int32_t result = 0;
    switch (op) {
    case ArithmeticOperator::Add: result = wrapToInt32(a + b); break;
    case ArithmeticOperator::Subtract: result = wrapToInt32(a - b); break;
    case ArithmeticOperator::Multiply: result = wrapToInt32(a * b); break;
    case ArithmeticOperator::Divide:
        if (!divide(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), result)) return;
        break;
    }
    left.text = formatNumber(result);
}

bool compareValues(const ScriptValue& left, ComparisonOperator op, const ScriptValue& right) {
    const bool bothStrings = left.hasStringBit() && right.hasStringBit();
    const bool bothNumbers = left.hasNumberBit() && right.hasNumberBit();
    if (op == ComparisonOperator::Equal || op == ComparisonOperator::NotEqual) {
        // Numbers are compared by their text as well, so values whose kinds share no bit are never
        // equal and NotEqual is then true.
        const bool equal = (bothStrings || bothNumbers) && left.text == right.text;
        return (op == ComparisonOperator::Equal) == equal;
    }
    int order = 0;  // <0, 0, >0 like strcmp
    if (bothStrings) {
        order = left.text.compare(right.text);  // std::string compares bytes as unsigned
    } else if (bothNumbers) {
        const std::int32_t a = readInteger(left.text);
        const std::int32_t b = readInteger(right.text);
        order = a < b ? -1 : (a > b ? 1 : 0);
    } else {
        return false;
    }
    switch (op) {
    case ComparisonOperator::Less: return order < 0;
    case ComparisonOperator::Greater: return order > 0;
    case ComparisonOperator::LessOrEqual: return order <= 0;
    case ComparisonOperator::GreaterOrEqual: return order >= 0;
    default: return false;
    }
}

} // namespace nalo::kernel::agent
