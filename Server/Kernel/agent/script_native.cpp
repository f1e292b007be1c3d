#include "Kernel/agent/script_engine.h"

#include "Platform/shift_jis.h"

#include <array>

// `Prototype`, `LoadDLL`, `FreeDLL`, `Shell` and the native call Module.Function(...).
namespace nalo::kernel::agent {

namespace {

namespace sjis = nalo::platform::sjis;

// The signature letter of a parameter or return type word; 0 for any other word.
char typeLetter(std::string_view word) {
    if (sjis::equalsIgnoreCase(word, "LONG")) return '0';
    if (sjis::equalsIgnoreCase(word, "STRING")) return 'S';
    if (sjis::equalsIgnoreCase(word, "VOID")) return 'V';
    return 0;
}

// Module.Function split at the first dot after the first byte; false without one.
bool splitQualifiedName(std::string_view word, std::string_view& module, std::string_view& function) {
    const std::size_t dot = word.find('.', 1);
    if (word.empty() || dot == std::string_view::npos) return false;
    module = word.substr(0, dot);
    function = word.substr(dot + 1);
    return true;
}

ScriptError errorOf(NativeCallError error) { return static_cast<ScriptError>(static_cast<int>(error)); }

} // namespace

ScriptValue ScriptEngine::runNativeFunction(Keyword keyword) {
    std::array<ScriptValue, 2> a;
    switch (keyword) {
    case Keyword::Prototype: return declarePrototype();
    case Keyword::LoadDLL:
        if (!readArguments("S", std::span(a).first(1))) return {};
        return ScriptValue::number(dlls_.load(a[0].text) ? 1 : 0);
    case Keyword::FreeDLL:
        if (!readArguments("S", std::span(a).first(1))) return {};
        if (!dlls_.free(a[0].text)) return {};
        return ScriptValue::number(1);
    default:  // Shell
        if (!readArguments("SS", a)) return {};
        return ScriptValue::number(shellOpen(a[0].text, a[1].text) ? 1 : 0);
    }
}

// Prototype R Module.Function(P1, P2, ...) with each type LONG, STRING or VOID.
ScriptValue ScriptEngine::declarePrototype() {
    std::string signature;
    if (const char letter = typeLetter(readWord())) signature += letter;
    std::string_view module, function;
    if (signature.empty() || !splitQualifiedName(readWord(), module, function)) {
        stop(ScriptError::Syntax);
        return {};
    }
    if (!expectOperator(OperatorToken::Open)) return {};
    for (;;) {
        const std::string_view word = readWord();
        if (word.empty()) {
            if (!expectOperator(OperatorToken::Close)) return {};
            break;
        }
        const char letter = typeLetter(word);
        if (letter == 0) {
            stop(ScriptError::Syntax);
            return {};
        }
        signature += letter;
        const OperatorToken next = readOperator(currentLine(), position_);
        if (next == OperatorToken::Close) break;
        if (next != OperatorToken::Comma) {
            stop(ScriptError::Syntax);
            return {};
        }
    }
    // More than kMaxNativeParameters parameters is refused like any other bad declaration.
    if (!dlls_.declare(module, function, signature)) stop(ScriptError::Syntax);
    return {};
}

// Module.Function(arguments): the word has been read and "(" is next.
ScriptValue ScriptEngine::callNative(std::string_view word) {
    std::string_view module, function;
    if (!splitQualifiedName(word, module, function)) {
        stop(ScriptError::Syntax);
        return {};
    }
    NativeCallError error = NativeCallError::None;
    const std::optional<std::string> signature = dlls_.signatureOf(module, function, error);
    if (!signature) {
        stop(errorOf(error));
        return {};
    }
    const std::string_view parameters = std::string_view(*signature).substr(1);
    std::array<ScriptValue, kMaxNativeParameters> values;
    if (parameters.size() > values.size()) {
        stop(ScriptError::Syntax);
        return {};
    }
    // Without parameters no argument list is read: a "()" after the name stays unread.
    if (!parameters.empty() && !readArguments(parameters, std::span(values).first(parameters.size()))) return {};

    std::vector<NativeArgument> arguments(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i] == 'S') arguments[i].text = values[i].text.c_str();
        if (parameters[i] == '0') arguments[i].number = readInteger(values[i].text);
    }
    const NativeResult result = dlls_.call(module, function, arguments, error);
    if (error != NativeCallError::None) {
        stop(errorOf(error));
        return {};
    }
    if (result.returnType == 'S') return ScriptValue::string(result.text);
    if (result.returnType == '0') return ScriptValue::number(result.number);
    return {};
}

} // namespace nalo::kernel::agent
