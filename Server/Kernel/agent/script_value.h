#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The one value type of the agent script language and the rules by which values combine.
namespace nalo::kernel::agent {

// The longest text a value grows to by concatenation: a script that doubles a text in
// a loop would otherwise take the server's memory. Far beyond any line a client sends
// or receives.
inline constexpr std::size_t kMaxTextBytes = 64 * 1024;

// Kind bits of a value. `Unset` has both bits, so it takes part both as a string and as a number.
enum ValueKind : int { kString = 1, kNumber = 2, kUnset = kString | kNumber };

struct ScriptValue {
    std::string name;  // the variable's name when the value came from an identifier
    std::string text;  // numbers are held as decimal text
    int kind = kUnset;

    bool hasStringBit() const { return (kind & kString) != 0; }
    bool hasNumberBit() const { return (kind & kNumber) != 0; }

    static ScriptValue string(std::string text);
    static ScriptValue number(std::int32_t number);
};

// The integer reading of a text: leading blanks, an optional sign, then decimal digits up
// to the first other byte; 0 without digits. Values beyond 32 bits saturate.
std::int32_t readInteger(std::string_view text);
std::string formatNumber(std::int32_t number);

// False: `Unset` (whatever its text), empty text, or a number whose text is "0".
bool isFalse(const ScriptValue& value);

// "+", "-", "*", "/": change `left` in place by the value rules; `left` keeps its kind.
// A concatenation keeps at most kMaxTextBytes, never half of a double-byte character.
enum class ArithmeticOperator { Add, Subtract, Multiply, Divide };
void applyArithmetic(ScriptValue& left, ArithmeticOperator op, const ScriptValue& right);

// "==", "!=", "<", ">", "<=", ">=": true or false by the value rules.
enum class ComparisonOperator { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };
bool compareValues(const ScriptValue& left, ComparisonOperator op, const ScriptValue& right);

} // namespace nalo::kernel::agent
