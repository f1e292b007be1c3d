/*
 * Evaluates one statement or expression from the cursor: evaluate reads a word and either turns it
 * into a value (literal, number, stored or host variable, function result or native call) or runs
 * it as a statement, then hands any following operator to applyOperators. Each operator gets its
 * right side by calling evaluate again one level deeper, so level 0 marks statement position and
 * higher levels mark expression depth. Assignment writes through the value's name into variables_,
 * which is how variables keep their values between statements. A stop anywhere in the recursion
 * ends every level at its next running() check.
 */
#include "Kernel/agent/script_engine.h"

#include "Platform/shift_jis.h"

// The evaluator. There is no precedence: an operator takes everything to its right as its
// right operand, so chains group from the right; "&&" and "||" are taken only where the
// caller allows them and then group from the left.
namespace nalo::kernel::agent {

namespace {

// Closing tokens end the current operand without being consumed, so the enclosing argument list or
// statement can read them.
enum class TokenGroup { Assignment, Arithmetic, Comparison, Logical, Closing, Unrecognised };

TokenGroup groupOf(OperatorToken token) {
    switch (token) {
    case OperatorToken::Assign: return TokenGroup::Assignment;
    case OperatorToken::Plus:
    case OperatorToken::Minus:
    case OperatorToken::Times:
    case OperatorToken::Divide: return TokenGroup::Arithmetic;
    case OperatorToken::Equal:
    case OperatorToken::NotEqual:
    case OperatorToken::Less:
    case OperatorToken::Greater:
    case OperatorToken::LessOrEqual:
    case OperatorToken::GreaterOrEqual: return TokenGroup::Comparison;
    case OperatorToken::And:
    case OperatorToken::Or: return TokenGroup::Logical;
    case OperatorToken::Comma:
    case OperatorToken::Open:
    case OperatorToken::Close: return TokenGroup::Closing;
    default: return TokenGroup::Unrecognised;
    }
}

ArithmeticOperator arithmeticOf(OperatorToken token) {
    switch (token) {
    case OperatorToken::Minus: return ArithmeticOperator::Subtract;
    case OperatorToken::Times: return ArithmeticOperator::Multiply;
    case OperatorToken::Divide: return ArithmeticOperator::Divide;
    default: return ArithmeticOperator::Add;
    }
}

ComparisonOperator comparisonOf(OperatorToken token) {
    switch (token) {
    case OperatorToken::NotEqual: return ComparisonOperator::NotEqual;
    case OperatorToken::Less: return ComparisonOperator::Less;
    case OperatorToken::Greater: return ComparisonOperator::Greater;
    case OperatorToken::LessOrEqual: return ComparisonOperator::LessOrEqual;
    case OperatorToken::GreaterOrEqual: return ComparisonOperator::GreaterOrEqual;
    default: return ComparisonOperator::Equal;
    }
}

// "&&" is 1 when neither side is false; "||" is 0 only when both are.
bool combineLogical(OperatorToken token, const ScriptValue& left, const ScriptValue& right) {
    if (token == OperatorToken::And) return !isFalse(left) && !isFalse(right);
    return !isFalse(left) || !isFalse(right);
}

// Comparisons and logical operators yield a fresh number, no longer tied to a variable.
void setNumber(ScriptValue& value, bool truth) {
    value.name.clear();
    value.text = truth ? "1" : "0";
    value.kind = kNumber;
}

} // namespace

ScriptValue ScriptEngine::evaluate(int level, bool logicalAllowed) {
    ScriptValue value;
    const std::string_view word = readWord();
    const WordInfo info = classifyWord(word);
    // Only these three, left bare at statement level with no operator after them, count as an
    // invalid command; a host variable or a function result alone is accepted.
    bool standsAlone = false;  // a bare identifier, literal or number
    switch (info.wordClass) {
    case WordClass::Label:
        // The label word has been consumed and nothing else happens.
        return value;
    case WordClass::StringLiteral:
        value = ScriptValue::string(stringLiteralText(word));
        standsAlone = true;
        break;
    case WordClass::Number:
        value = ScriptValue::number(readInteger(word));
        standsAlone = true;
        break;
    case WordClass::Identifier:
        value = valueOfVariable(word);
        standsAlone = true;
        break;
    case WordClass::StringVariable: {
        bool found = false;
        // found is not looked at: an unknown name gives whatever the hook returns, an empty string
        // by default.
        value = ScriptValue::string(GetStringVariable(word, found));
        break;
    }
    case WordClass::NumberVariable: {
        bool found = false;
        value = ScriptValue::number(GetNumberVariable(word, found));
        break;
    }
    case WordClass::Invalid:
        // A word that is no keyword but is followed by "(" is taken as a Module.Function(...)
        // call.
        if (peekOperator() == OperatorToken::Open) {
            value = callNative(word);
            break;
        }
        // At statement level a stray word is passed over; inside an expression it is an error.
        if (level > 0) stop(ScriptError::InvalidCommand);
        return value;
    case WordClass::Keyword:
        if (info.keyword == Keyword::Comment) {
            moveToNextLine();
            return value;
        }
        if (!isFunctionKeyword(info.keyword)) {
            // Statements run with the cursor just past their keyword, move the cursor themselves
            // and yield an empty value.
            runStatement(info.keyword);
            return value;
        }
        value = runFunction(info.keyword);
        break;
    }
    if (!running()) return value;

    // Example "x = 5": x is read at level 0 and "=" follows; the right side 5 is read at level 1,
    // no operator follows and the line is used up, so the cursor moves to the next line before the
    // assignment completes.
    if (peekOperator() == OperatorToken::None) {
        if (level == 0 && standsAlone) stop(ScriptError::InvalidCommand);
        else if (atEndOfLine()) moveToNextLine();
        return value;
    }
    applyOperators(value, level, logicalAllowed);
    return value;
}

ScriptValue ScriptEngine::valueOfVariable(std::string_view name) const {
    // An unknown name yields a default value that still carries the name, so a later assignment to
    // it creates the variable.
    if (const ScriptValue* stored = variable(name)) return *stored;
    ScriptValue unset;
    unset.name = name;
    return unset;
}

void ScriptEngine::assign(ScriptValue& target, const ScriptValue& value) {
    target.text = value.text;
    target.kind = value.kind;
    if (target.name.empty()) return;  // nothing to store into: the left side was no variable
    // Names match ignoring ASCII case, so "X" and "x" are one variable; the first assignment
    // appends, later ones overwrite in place.
    for (auto& stored : variables_) {
        if (platform::sjis::equalsIgnoreCase(stored.name, target.name)) {
            stored.text = target.text;
            stored.kind = target.kind;
            return;
        }
    }
    variables_.push_back(target);
}

// Right grouping example: "2 * 3 + 1" evaluates "3 + 1" as the right side of "*", giving 8, and
// "10 - 2 - 3" gives 10 - (2 - 3) = 11.
void ScriptEngine::applyOperators(ScriptValue& value, int level, bool logicalAllowed) {
    const OperatorToken token = peekOperator();
    switch (groupOf(token)) {
    case TokenGroup::Closing:
        return;
    case TokenGroup::Unrecognised:
        stop(ScriptError::Syntax);
        return;
    case TokenGroup::Logical:
        if (logicalAllowed) applyLogicalOperators(value, level);
        return;
    case TokenGroup::Assignment: {
        consumeOperator();
        const ScriptValue right = evaluate(level + 1, true);
        if (!running()) return;
        assign(value, right);
        break;
    }
    case TokenGroup::Arithmetic: {
        consumeOperator();
        const ScriptValue right = evaluate(level + 1, true);
        if (!running()) return;
        applyArithmetic(value, arithmeticOf(token), right);
        break;
    }
    case TokenGroup::Comparison: {
        consumeOperator();
        // The right side of a comparison is read with logical operators barred, so in "x < 1 || y
        // > 2" the "||" is left for this level and the result is (x < 1) || (y > 2).
        const ScriptValue right = evaluate(level + 1, false);
        if (!running()) return;
        setNumber(value, compareValues(value, comparisonOf(token), right));
        break;
    }
    }
    // Logical operators left over after the right side are taken here, at the outermost level that
    // allows them.
    if (logicalAllowed) applyLogicalOperators(value, level);
}

void ScriptEngine::applyLogicalOperators(ScriptValue& value, int level) {
    for (;;) {
        const OperatorToken token = peekOperator();
        if (token != OperatorToken::And && token != OperatorToken::Or) return;
        consumeOperator();
        // Each right side is read with logical operators barred, so the loop rather than recursion
        // takes the next one; "a || b && c" becomes (a || b) && c.
        const ScriptValue right = evaluate(level + 1, false);
        if (!running()) return;
        setNumber(value, combineLogical(token, value, right));
    }
}

} // namespace nalo::kernel::agent
