/*
 * Loads script text into lines, resets all run state and drives execution one statement at a time.
 * Step records the statement's starting line, lets evaluate run one statement from the cursor
 * (line_, position_), and moves to the next line only when nothing readable is left on the current
 * one. The cursor helpers read words and operators from the current line; the peek variants work
 * on a copy of position_, so nothing is consumed. stop latches the first stop code and reports it
 * through OnRuntimeError, after which running() is false and Step refuses to go on.
 */
#include "Kernel/agent/script_engine.h"

#include "Platform/clock.h"
#include "Platform/files.h"
#include "Platform/shift_jis.h"

#include <algorithm>

namespace nalo::kernel::agent {

namespace {

// Lines end at CR, LF or CR LF; a final break adds no empty line. Leading bytes of value
// 32 or less are dropped from each line.
std::vector<std::string> splitLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        while (!line.empty() && isBlankByte(line.front())) line.remove_prefix(1);
        lines.emplace_back(line);
        // A CR directly followed by LF is one break, because end moves onto the LF so start lands
        // after both; a lone CR or LF is one break each, so "a\n\nb" gives "a", "" and "b".
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return lines;
}

} // namespace

ScriptEngine::ScriptEngine() { gosubStack_.reserve(kGosubDepth); }

ScriptEngine::~ScriptEngine() = default;

bool ScriptEngine::Load(const std::string& path) {
    // Clearing first resets variables, stack, cursor, stop code and seed, so a failed read leaves
    // an empty script on which Step returns false at once.
    LoadText({});
    const auto bytes = platform::files::readWhole(path);
    if (!bytes) return false;
    lines_ = splitLines(*bytes);
    return true;
}

void ScriptEngine::LoadText(std::string_view bytes) {
    variables_.clear();
    gosubStack_.clear();
    lines_ = splitLines(bytes);
    line_ = 0;
    position_ = 0;
    statementLine_ = 0;
    stopCode_ = 0;
    errorLine_ = 0;
    errorText_.clear();
    random_.seed(static_cast<std::minstd_rand::result_type>(platform::clock::now()));
}

bool ScriptEngine::Step() {
    if (!running() || !withinScript()) return false;
    // Recorded before evaluate so that stop reports this line even when an expression or a jump
    // has already moved line_.
    statementLine_ = line_;
    evaluate(0, true);
    if (!running() || !withinScript()) return false;
    // When no word is left, the cursor goes to the next line; otherwise the next Step carries on
    // from position_ on the same line, so several statements can share a line.
    if (nextWordIsEmpty()) moveToNextLine();
    return true;
}

const ScriptValue* ScriptEngine::variable(std::string_view name) const {
    for (const auto& value : variables_)
        if (platform::sjis::equalsIgnoreCase(value.name, name)) return &value;
    return nullptr;
}

std::string_view ScriptEngine::currentLine() const {
    // Outside the script this is empty, so the readers see end of line instead of indexing out of
    // range.
    return withinScript() ? std::string_view(lines_[static_cast<std::size_t>(line_)]) : std::string_view();
}

std::string_view ScriptEngine::readWord() { return agent::readWord(currentLine(), position_); }

bool ScriptEngine::nextWordIsEmpty() const {
    // Works on a copy of position_, so the word is looked at but not consumed.
    std::size_t position = position_;
    return agent::readWord(currentLine(), position).empty();
}

bool ScriptEngine::restOfLineIsBlank() const {
    // The min guards a cursor already past the end, where substr would throw.
    const std::string_view rest = currentLine().substr(std::min(position_, currentLine().size()));
    return std::all_of(rest.begin(), rest.end(), isBlankByte);
}

OperatorToken ScriptEngine::peekOperator() const {
    std::size_t position = position_;
    return readOperator(currentLine(), position);
}

void ScriptEngine::consumeOperator() { readOperator(currentLine(), position_); }

bool ScriptEngine::expectOperator(OperatorToken token) {
    // The token is consumed even when it does not match.
    if (readOperator(currentLine(), position_) == token) return true;
    stop(ScriptError::Syntax);
    return false;
}

void ScriptEngine::jumpTo(int line, std::size_t position) {
    line_ = line;
    position_ = position;
}

// Only the first stop counts. The error line is the line of the statement, even when its
// expression has already moved on to the next line.
void ScriptEngine::stop(ScriptError code) {
    if (!running()) return;
    stopCode_ = static_cast<int>(code);
    errorLine_ = statementLine_;
    // Quit (1) gets an empty text, because scriptErrorText covers only codes from 100.
    errorText_ = scriptErrorText(stopCode_);
    OnRuntimeError();
}

} // namespace nalo::kernel::agent
