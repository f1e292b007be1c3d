#include "Kernel/agent/script_engine.h"

#include "Platform/shift_jis.h"

#include <array>

// The statements: each runs and ends its expression at once.
namespace nalo::kernel::agent {

namespace {

namespace sjis = nalo::platform::sjis;

// Where an `ElseIf` line resumes after a false `If`: at its "If", which runs as a new `If`.
constexpr std::size_t kIfInsideElseIf = 4;
constexpr std::int64_t kSleepUnitMs = 100;

} // namespace

void ScriptEngine::runStatement(Keyword keyword) {
    switch (keyword) {
    case Keyword::Quit: stop(ScriptError::Quit); break;
    case Keyword::Goto: runGoto(false); break;
    case Keyword::Gosub: runGoto(true); break;
    case Keyword::Return: runReturn(); break;
    case Keyword::If: runIf(); break;
    case Keyword::ElseIf:
    case Keyword::Else:
        // The end of a branch that was taken: on past the block's `EndIf`.
        if (!skipForwardPast(Keyword::If, Keyword::EndIf)) stop(ScriptError::EndIfNotFound);
        break;
    case Keyword::EndIf:
    case Keyword::End: moveToNextLine(); break;
    case Keyword::While: runWhile(); break;
    case Keyword::Wend:
        if (!jumpBackTo(Keyword::While, Keyword::Wend)) stop(ScriptError::WhileNotFound);
        break;
    case Keyword::Do: runDo(); break;
    case Keyword::Loop:
        if (!jumpBackTo(Keyword::Do, Keyword::Loop)) stop(ScriptError::DoNotFound);
        break;
    case Keyword::Exit: runExit(); break;
    case Keyword::Sleep: runSleep(); break;
    case Keyword::SetChat: runSetChat(); break;
    default: break;  // `For` and `Next` have no effect
    }
}

// `Goto label`, `Gosub label`, or `##n` for the line index n counted from 0.
void ScriptEngine::runGoto(bool isGosub) {
    const std::string_view target = readWord();
    if (target.empty()) return stop(ScriptError::Syntax);
    int line = 0;
    if (target.starts_with("##")) {
        line = readInteger(target.substr(2));
    } else {
        line = findLabel(target);
        if (line < 0) return stop(ScriptError::LabelNotFound);
    }
    if (isGosub) {
        if (gosubStack_.size() >= kGosubDepth) return stop(ScriptError::GosubOverflow);
        gosubStack_.push_back(line_ + 1);
    }
    jumpTo(line);
}

void ScriptEngine::runReturn() {
    if (gosubStack_.empty()) return stop(ScriptError::GosubNotFound);
    const int line = gosubStack_.back();
    gosubStack_.pop_back();
    jumpTo(line);
}

void ScriptEngine::runIf() {
    const ScriptValue condition = evaluate(1, true);
    if (!running()) return;
    if (!sjis::equalsIgnoreCase(readWord(), "Then")) return stop(ScriptError::ThenNotFound);
    if (isFalse(condition)) skipFalseIf();
}

// Looks at the first word of each line after the `If` line for the branch to run.
void ScriptEngine::skipFalseIf() {
    int depth = 0;
    for (int line = statementLine_ + 1; line < static_cast<int>(lines_.size()); ++line) {
        switch (firstWordKeyword(lines_[static_cast<std::size_t>(line)])) {
        case Keyword::If: ++depth; break;
        case Keyword::ElseIf:
            if (depth == 0) return jumpTo(line, kIfInsideElseIf);
            break;
        case Keyword::Else:
            if (depth == 0) return jumpTo(line + 1);
            break;
        case Keyword::EndIf:
        case Keyword::End:
            if (depth == 0) return jumpTo(line + 1);
            --depth;
            break;
        default: break;
        }
    }
    stop(ScriptError::EndIfNotFound);
}

void ScriptEngine::runWhile() {
    const ScriptValue condition = evaluate(1, true);
    if (!running() || !isFalse(condition)) return;
    if (!skipForwardPast(Keyword::While, Keyword::Wend)) stop(ScriptError::WendNotFound);
}

// `Do` alone loops for ever; `Do condition` leaves the loop when the condition is false.
void ScriptEngine::runDo() {
    if (restOfLineIsBlank()) return;
    const ScriptValue condition = evaluate(1, true);
    if (!running() || !isFalse(condition)) return;
    if (!skipForwardPast(Keyword::Do, Keyword::Loop)) stop(ScriptError::LoopNotFound);
}

void ScriptEngine::runExit() {
    struct ExitKind {
        std::string_view word;
        Keyword opening;
        Keyword closing;
        ScriptError missing;
    };
    static constexpr std::array<ExitKind, 3> kExits{{
        {"Do", Keyword::Do, Keyword::Loop, ScriptError::ExitDoNotFound},
        {"For", Keyword::For, Keyword::Next, ScriptError::ExitForNotFound},
        {"While", Keyword::While, Keyword::Wend, ScriptError::ExitWhileNotFound},
    }};
    const std::string_view word = readWord();
    for (const auto& kind : kExits) {
        if (!sjis::equalsIgnoreCase(word, kind.word)) continue;
        if (!skipForwardPast(kind.opening, kind.closing)) stop(kind.missing);
        return;
    }
    stop(ScriptError::Syntax);
}

void ScriptEngine::runSleep() {
    std::array<ScriptValue, 1> a;
    if (!readArguments("0", a)) return;
    const std::int64_t milliseconds = readInteger(a[0].text) * kSleepUnitMs;
    if (milliseconds > 0) sleepMilliseconds(milliseconds);
}

void ScriptEngine::runSetChat() {
    std::array<ScriptValue, 1> a;
    if (readArguments("S", a)) SetChat(a[0].text);
}

} // namespace nalo::kernel::agent
