#include "Kernel/agent/script_engine.h"

#include "Platform/shift_jis.h"

// Block scans and the label search. Only the first word of each line counts, and the
// script text is walked afresh every time.
namespace nalo::kernel::agent {

// Index of the first line whose first word is the label (ASCII case ignored); -1 when none.
int ScriptEngine::findLabel(std::string_view label) const {
    for (std::size_t line = 0; line < lines_.size(); ++line)
        if (platform::sjis::equalsIgnoreCase(lineLabel(lines_[line]), label)) return static_cast<int>(line);
    return -1;
}

// From the line after the statement: on to the line after the matching closing keyword.
bool ScriptEngine::skipForwardPast(Keyword opening, Keyword closing) {
    int depth = 0;
    for (int line = statementLine_ + 1; line < static_cast<int>(lines_.size()); ++line) {
        const Keyword keyword = firstWordKeyword(lines_[static_cast<std::size_t>(line)]);
        if (keyword == opening) {
            ++depth;
        } else if (keyword == closing) {
            if (depth == 0) {
                jumpTo(line + 1);
                return true;
            }
            --depth;
        }
    }
    return false;
}

// From the line before the statement toward the first: back to the matching opening line.
bool ScriptEngine::jumpBackTo(Keyword opening, Keyword closing) {
    int depth = 0;
    for (int line = statementLine_ - 1; line >= 0; --line) {
        const Keyword keyword = firstWordKeyword(lines_[static_cast<std::size_t>(line)]);
        if (keyword == opening) {
            if (depth == 0) {
                jumpTo(line);
                return true;
            }
            --depth;
        } else if (keyword == closing) {
            ++depth;
        }
    }
    return false;
}

} // namespace nalo::kernel::agent
